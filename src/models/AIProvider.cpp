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

const std::vector<AIProvider>& allCases() {
    static const std::vector<AIProvider> cases = {AIProvider::openai, AIProvider::anthropic,
                                                  AIProvider::google};
    return cases;
}

std::string keychainAccount(AIProvider provider) {
    return rawValue(provider) + "-api-key";
}

std::string keyPlaceholder(AIProvider provider) {
    switch (provider) {
    case AIProvider::openai:
        return "sk-...";
    case AIProvider::anthropic:
        return "sk-ant-...";
    case AIProvider::google:
        return "AIza...";
    }
    return {};
}

} // namespace orvane::AIProviders
