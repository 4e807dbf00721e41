#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// How the assistant reaches a model, in this order: the hosted service with
// the program's session, the provider with the user's own key, or a
// debugging connection that is read back as the hosted service.
enum class KivoConnection { orvaneCloud, personalKey, environment };

namespace KivoConnections {

// "orvaneCloud", "personalKey", "environment".
std::string rawValue(KivoConnection connection);
std::optional<KivoConnection> fromRawValue(std::string_view raw);
// "Orvane Cloud", "Personal API key", "Environment (Debug)" (localised).
std::string displayName(KivoConnection connection);
// What the settings offer: the hosted service, then the personal key.
const std::vector<KivoConnection>& settingsCases();

} // namespace KivoConnections

} // namespace orvane
