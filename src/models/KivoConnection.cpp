/*
 * Maps Kivo connections to stored text and back through one table, names them for display and
 * lists those offered in settings.
 */
#include "models/KivoConnection.h"

#include "models/RawValueTable.h"
#include "platform/Localization.h"

namespace orvane::KivoConnections {

namespace {

using enum KivoConnection;
constexpr RawValueTable<KivoConnection, 3> table{
    {{{orvaneCloud, "orvaneCloud"}, {personalKey, "personalKey"}, {environment, "environment"}}}};

} // namespace

std::string rawValue(KivoConnection connection) {
    return table.rawValue(connection);
}

std::optional<KivoConnection> fromRawValue(std::string_view raw) {
    return table.fromRawValue(raw);
}

// Localised, so the text can change with the language; store rawValue instead.
std::string displayName(KivoConnection connection) {
    switch (connection) {
    case orvaneCloud:
        return tr("Orvane Cloud");
    case personalKey:
        return tr("Personal API key");
    case environment:
        return tr("Environment (Debug)");
    }
    return {};
}

// Leaves out environment, which still has a stored text and a display name. The list is built on
// the first call and shared by reference afterwards.
const std::vector<KivoConnection>& settingsCases() {
    static const std::vector<KivoConnection> cases = {orvaneCloud, personalKey};
    return cases;
}

} // namespace orvane::KivoConnections
