#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

class Preferences;

// Where the providers' public APIs are and how long their calls may take.
// Chosen when the program is linked, like the hosted service's endpoints:
// the shipped program (endpoints/) takes each from its preference as it
// starts, by default the provider's own host; test programs link the
// stand-ins each test sets and stop rather than call out when none are set.
struct ProviderEndpoints {
    static constexpr const char* openAIPreferenceKey = "Orvane.Providers.OpenAI.BaseURL";
    static constexpr const char* anthropicPreferenceKey = "Orvane.Providers.Anthropic.BaseURL";
    static constexpr const char* googlePreferenceKey = "Orvane.Providers.Google.BaseURL";
    static constexpr const char* openAIDefaultURL = "https://api.openai.com";
    static constexpr const char* anthropicDefaultURL = "https://api.anthropic.com";
    static constexpr const char* googleDefaultURL = "https://generativelanguage.googleapis.com";

    // Each an origin without a trailing "/" ("https://api.openai.com"); the
    // request paths ("/v1/responses") are appended.
    std::string openAIBaseURL;
    std::string anthropicBaseURL;
    std::string googleBaseURL;
    // A PEM file of the only certificates to trust; empty: the system's trust store.
    std::filesystem::path trustedCertificates;
    std::chrono::seconds replyTimeLimit{60};
    std::chrono::seconds modelListTimeLimit{15};

    // The endpoints this program was linked with.
    static ProviderEndpoints current();
    // The preferences' addresses, each without a trailing "/", or the
    // provider's own where its preference is unset or not text.
    static ProviderEndpoints configured(const Preferences& preferences);
    // Why a personal key is not sent to this address, naming the preference
    // to change: only https, or http to this computer, so that the key never
    // crosses a network in the clear. Nothing when it may be sent.
    static std::optional<std::string> refusal(const std::string& baseURL, const char* preferenceKey);
};

} // namespace orvane
