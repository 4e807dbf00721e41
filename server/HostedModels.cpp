#include "HostedModels.h"

namespace orvane::cloud::HostedModels {

namespace {

struct Entry {
    const char* id;
    const char* provider;
    const char* displayName;
    int contextWindowTokens;
    int maxOutputTokens;
    std::vector<std::string> efforts;
    bool forAnonymous;
};

const std::vector<Entry>& catalogue() {
    static const std::vector<Entry> entries = {
        {"openai/gpt-5.6-sol", "openai", "GPT-5.6 Sol", 1050000, 128000, {"low", "medium", "high"}, false},
        {"openai/gpt-5.6-terra",
         "openai",
         "GPT-5.6 Terra",
         1050000,
         128000,
         {"low", "medium", "high"},
         false},
        {"openai/gpt-5.6-luna", "openai", "GPT-5.6 Luna", 1050000, 128000, {"low", "medium", "high"}, true},
        {"openai/gpt-5", "openai", "GPT-5", 400000, 128000, {"low", "medium", "high"}, false},
        {"anthropic/claude-fable-5",
         "anthropic",
         "Claude Fable 5",
         1000000,
         128000,
         {"low", "medium", "high"},
         false},
        {"anthropic/claude-opus-5",
         "anthropic",
         "Claude Opus 5",
         1000000,
         128000,
         {"low", "medium", "high"},
         true},
        {"anthropic/claude-sonnet-5",
         "anthropic",
         "Claude Sonnet 5",
         1000000,
         128000,
         {"low", "medium", "high"},
         false},
        {"anthropic/claude-haiku-4-5", "anthropic", "Claude Haiku 4.5", 200000, 64000, {"low"}, false},
        {"google/gemini-3.1-pro", "google", "Gemini 3.1 Pro", 1000000, 64000, {"low"}, false},
        {"google/gemini-3.5-flash", "google", "Gemini 3.5 Flash", 1000000, 64000, {"low"}, true},
    };
    return entries;
}

} // namespace

std::vector<std::string> allowedModelIDs(bool isAnonymous) {
    std::vector<std::string> ids;
    for (const auto& entry : catalogue())
        if (!isAnonymous || entry.forAnonymous)
            ids.emplace_back(entry.id);
    return ids;
}

nlohmann::json modelList(bool isAnonymous) {
    auto models = nlohmann::json::array();
    for (const auto& entry : catalogue())
        if (!isAnonymous || entry.forAnonymous)
            models.push_back({{"id", entry.id},
                              {"providerID", entry.provider},
                              {"displayName", entry.displayName},
                              {"contextWindowTokens", entry.contextWindowTokens},
                              {"maxOutputTokens", entry.maxOutputTokens},
                              {"supportedReasoningEfforts", entry.efforts}});
    return {{"models", std::move(models)}};
}

} // namespace orvane::cloud::HostedModels
