#include "models/AIProvider.h"

#include "models/RawValueTable.h"
#include "platform/Localization.h"

namespace orvane::AIProviders {

namespace {

constexpr RawValueTable<AIProvider, 3> table{
    {{{AIProvider::openai, "openai"}, {AIProvider::anthropic, "anthropic"}, {AIProvider::google, "google"}}}};

} // namespace

std::string rawValue(AIProvider provider) {
    return table.rawValue(provider);
}

std::optional<AIProvider> fromRawValue(std::string_view raw) {
    return table.fromRawValue(raw);
}

std::string displayName(AIProvider provider) {
    switch (provider) {
    case AIProvider::openai:
        return tr("OpenAI");
    case AIProvider::anthropic:
        return tr("Anthropic");
    case AIProvider::google:
        return tr("Google");
    }
    return {};
}

} // namespace orvane::AIProviders
