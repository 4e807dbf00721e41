#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane::cloud {

// Answers a chat request without a language model, from what it is given: the
// sentences of the page context that share the most words with the question,
// in the context's order, each under the name of where it came from (the
// page, a mentioned tab, an uploaded file, a picture's text). A request that
// reads as a task on the page ("click Sign in") asks for browser control
// instead. The cost grows as n log n in the context's length.
class ExtractiveAnswerer {
public:
    static constexpr std::size_t maximumSentences = 3;

    struct Quote {
        std::string sentence;
        // Where it came from, as the answer names it: "“City Museum”", "this page".
        std::string source;

        bool operator==(const Quote&) const = default;
    };

    // The payloads of the reply's "data: " lines, in order.
    static std::vector<std::string> reply(const nlohmann::json& request);
    // The best few sentences of the context text, in its order; pageName
    // names the page the context is about.
    static std::vector<Quote> bestQuotes(const std::string& question, const std::string& text,
                                         const std::string& pageName);
};

} // namespace orvane::cloud
