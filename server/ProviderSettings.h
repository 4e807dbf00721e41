#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <string>

namespace orvane::cloud {

// The provider the service forwards chat and agent steps to, from the file
// that --provider-key-file names: "key = ..." (the API key) and optionally
// "url = ..." (the API's root; https, or http on a loopback address). The
// API is OpenAI's Responses API. The key lives in that file only: it is
// never built in, logged or shown, and no error text quotes the file.
struct ProviderSettings {
    static constexpr const char* defaultURL = "https://api.openai.com/v1";

    std::string key;
    std::string baseURL = defaultURL;

    static tl::expected<ProviderSettings, std::string> read(const std::filesystem::path& file);
};

} // namespace orvane::cloud
