#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane::cloud {

// Answers a chat request without a language model, from what it is given: the
// sentences of the page context that share the most words with the question
// (in the page's order, under the page's title). A request that reads as a
// task on the page ("click Sign in") asks for browser control instead.
class ExtractiveAnswerer {
public:
    static constexpr std::size_t maximumSentences = 3;

    // The payloads of the reply's "data: " lines, in order.
    static std::vector<std::string> reply(const nlohmann::json& request);
    // The sentences, best first, with their scores; for tests and reply().
    static std::vector<std::string> bestSentences(const std::string& question, const std::string& text);
};

} // namespace orvane::cloud
