/*
 * Decides whether a prompt is worth sending by checking for arithmetic first and then counting
 * words and characters. Both checks lower-case the text and split it with the same word splitter,
 * which drops punctuation and symbols. The arithmetic check therefore spells its symbols out
 * beforehand, and the question mark is looked for in the trimmed prompt instead of the normalized
 * one. Nothing is kept between calls except the locale used for reading numbers.
 */
#include "services/assistant/context/KivoPromptPolicy.h"

#include "platform/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace orvane {

namespace {

constexpr std::array<std::string_view, 21> numberWords = {
    "zero",     "one",     "two",     "three",     "four",     "five",     "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};

// Matched against whole words, so "x" counts in "3 x 4", where it stands alone between spaces.
constexpr std::array<std::string_view, 14> operationWords = {
    "plus",  "add",      "added",      "minus", "subtract", "subtracted", "less",
    "times", "multiply", "multiplied", "x",     "divided",  "divide",     "over"};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& set, std::string_view word) {
    for (auto member : set)
        if (member == word)
            return true;
    return false;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

// Letters, marks and numbers of any script; everything else separates words.
bool isWordScalar(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    std::string current;
    for (int32_t at = 0; at < length;) {
        int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        // U8_NEXT gives a negative value for ill-formed UTF-8, so such bytes separate words and
        // never reach the result.
        if (c >= 0 && isWordScalar(c)) {
            current.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        } else if (!current.empty()) {
            result.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            current.clear();
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

// The whole word reads as a floating-point number in the "C" locale ("12",
// "1e5", "inf", "nan"), whatever locale the program runs in.
bool readsAsNumber(const std::string& word) {
    // Created on the first call and kept for the rest of the run, so later words do not pay for it
    // again.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (word.empty() || !cLocale)
        return false;
    char* end = nullptr;
    strtod_l(word.c_str(), &end, cLocale);
    // Parsing must have used up the whole word: "12" passes, while "12a" stops at the "a" and
    // fails.
    return end == word.c_str() + word.size();
}

} // namespace

std::string KivoPromptPolicy::normalizedText(std::string_view text) {
    std::string lower = lowercased(text);
    replaceAll(lower, "teh", "the");
    replaceAll(lower, "whats", "what is");
    std::string joined;
    for (const auto& word : words(lower)) {
        if (!joined.empty())
            joined += ' ';
        joined += word;
    }
    return joined;
}

std::vector<std::string> KivoPromptPolicy::wordsOfNormalizedText(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

bool KivoPromptPolicy::containsArithmeticExpression(std::string_view text) {
    std::string rewritten = lowercased(text);
    // The word splitter would drop these symbols, so they become words first: "2+2" turns into "2
    // plus 2", which has a number and an operation.
    replaceAll(rewritten, "+", " plus ");
    replaceAll(rewritten, "-", " minus ");
    replaceAll(rewritten, "*", " times ");
    replaceAll(rewritten, "\u00d7", " times ");
    replaceAll(rewritten, "/", " divided ");
    bool hasNumber = false;
    bool hasOperation = false;
    for (const auto& word : words(rewritten)) {
        if (readsAsNumber(word) || contains(numberWords, word))
            hasNumber = true;
        if (contains(operationWords, word))
            hasOperation = true;
    }
    return hasNumber && hasOperation;
}

bool KivoPromptPolicy::canSubmit(std::string_view prompt, bool hasConversation) {
    const std::string trimmed = UnicodeText::trimmingWhitespaceAndNewlines(prompt);
    if (trimmed.empty())
        return false;
    // This must come before the length checks: "2+2" normalizes to "2 2", two words of two
    // characters together, which a first prompt would be refused for.
    if (containsArithmeticExpression(trimmed))
        return true;
    const auto parts = wordsOfNormalizedText(normalizedText(trimmed));
    if (parts.empty())
        return false;
    auto length = [](const std::string& word) { return UnicodeText::characterCount(word); };
    // Within a conversation a first word of three characters is enough: "and me" goes as a
    // follow-up, but as a first prompt its five characters fall short below.
    if (hasConversation && length(parts.front()) >= 3)
        return true;
    if (parts.size() == 1)
        return length(parts.front()) >= 3;
    if (parts.size() == 2) {
        // Normalizing has removed the punctuation, so the trimmed prompt is searched: "is it?"
        // goes although its words are short.
        if (trimmed.find('?') != std::string::npos)
            return true;
        // The joining space is not counted: "is it" has 4 characters and is refused, "is that" has
        // 6 and goes.
        return length(parts[0] + parts[1]) > 5;
    }
    return true;
}

} // namespace orvane
