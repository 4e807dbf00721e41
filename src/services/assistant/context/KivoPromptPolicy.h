#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Whether a prompt typed into the assistant is worth a request: questions,
// one-word requests and short arithmetic go; fragments such as "ok" do not.
class KivoPromptPolicy {
public:
    static bool canSubmit(std::string_view prompt, bool hasConversation);
    // Lower case, two common misspellings mended, and the words (runs of
    // letters, marks and numbers) joined by single spaces.
    static std::string normalizedText(std::string_view text);
    // A normalized text's words: its pieces between single spaces, empty ones dropped.
    static std::vector<std::string> wordsOfNormalizedText(const std::string& normalized);

private:
    // A number (a numeral or a number word) and an operation word anywhere.
    static bool containsArithmeticExpression(std::string_view text);
};

} // namespace orvane
