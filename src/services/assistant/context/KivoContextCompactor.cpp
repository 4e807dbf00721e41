/*
 * Shortens the page text that goes with a question once it reaches a threshold.
 * compactedContextIfNeeded measures the text and splits it into sections if it opens with a known
 * heading; compactedPageText then rebuilds each page, or the whole text, from its start, the lines
 * around the prompt's terms, its end, its controls and its OCR text. A shortened form is used only
 * if it really is shorter than what it replaces. The helpers pass string views into the caller's
 * text, which must outlive them.
 */
#include "services/assistant/context/KivoContextCompactor.h"

#include "platform/TextPattern.h"
#include "platform/UnicodeText.h"
#include "services/assistant/context/KivoContextSections.h"
#include "services/assistant/context/KivoPromptPolicy.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <span>
#include <unordered_set>

namespace orvane {

namespace {

// The array's size is written out: a word added without raising it does not compile, and a size
// set too high leaves empty entries.
constexpr std::array<std::string_view, 28> stopWords = {
    "a",   "about", "an", "and",  "are",   "can",   "do",   "does",    "for",  "from",
    "in",  "is",    "it", "me",   "of",    "on",    "page", "section", "site", "that",
    "the", "this",  "to", "what", "where", "which", "with", "you"};

bool isStopWord(std::string_view word) {
    for (auto stop : stopWords)
        if (stop == word)
            return true;
    return false;
}

// Matches a bracketed link note together with the white space before it, so removing it leaves no
// gap. The pattern is built once, on first use.
const TextPattern& linkAnnotation() {
    static const TextPattern pattern(R"(\s*\[url:\s*https?://[^\]]+\])");
    return pattern;
}
// Matches from the scheme up to the next white space, so punctuation attached to the address goes
// with it.
const TextPattern& bareAddress() {
    static const TextPattern pattern(R"(https?://\S+)");
    return pattern;
}

// Line feed, vertical tab, form feed and carriage return, then next line, line separator and
// paragraph separator.
bool isNewline(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Split at every newline character of any kind.
std::vector<std::string_view> lines(std::string_view text) {
    // The views point into the given text. A carriage return and line feed count as two newlines
    // with an empty line between, which does no harm as both callers drop empty lines.
    std::vector<std::string_view> result;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t lineStart = 0;
    for (int32_t at = 0; at < length;) {
        int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        // U8_NEXT gives a negative value for malformed bytes; they stay part of their line.
        if (c >= 0 && isNewline(c)) {
            result.push_back(text.substr(static_cast<std::size_t>(lineStart),
                                         static_cast<std::size_t>(start - lineStart)));
            lineStart = at;
        }
    }
    // What follows the last newline is a line too, so even an empty text yields one.
    result.push_back(text.substr(static_cast<std::size_t>(lineStart)));
    return result;
}

std::string lastCharacters(const std::string& text, std::size_t count) {
    const std::size_t total = UnicodeText::characterCount(text);
    if (total <= count)
        return text;
    // Cuts by characters though substr counts bytes: to keep 4 of 10 characters, the byte length
    // of the first 6 is where the tail starts.
    return text.substr(UnicodeText::prefixCharacters(text, total - count).size());
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string result;
    for (const auto& part : parts) {
        if (!result.empty())
            result += separator;
        result += part;
    }
    return result;
}

} // namespace

// Expects text already normalised. From "what is the refund policy" it keeps "refund" and
// "policy": "is" is too short, the others are stop words. Length is counted in characters, not
// bytes.
std::vector<std::string> KivoContextCompactor::searchTerms(const std::string& normalizedPrompt) {
    std::vector<std::string> terms;
    for (auto& word : KivoPromptPolicy::wordsOfNormalizedText(normalizedPrompt))
        if (UnicodeText::characterCount(word) >= 3 && !isStopWord(word))
            terms.push_back(std::move(word));
    return terms;
}

std::vector<std::string> KivoContextCompactor::focusedContextLines(std::string_view pageText,
                                                                   std::string_view prompt) {
    // Prompt and page lines go through the same normalisation, or the comparison below would miss
    // words that differ only in form.
    const auto terms = searchTerms(KivoPromptPolicy::normalizedText(prompt));
    if (terms.empty())
        return {};
    std::vector<std::string> kept;
    for (auto line : lines(pageText)) {
        std::string trimmed = UnicodeText::trimmingWhitespaceAndNewlines(line);
        if (!trimmed.empty())
            kept.push_back(std::move(trimmed));
    }
    std::vector<std::string> result;
    std::unordered_set<std::size_t> appended;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The normalised copy serves the search only; the line is handed back as the page has it.
        // A term also matches inside a longer word, as "port" does in "export".
        const std::string normalized = KivoPromptPolicy::normalizedText(kept[i]);
        bool matches = false;
        for (const auto& term : terms)
            if (normalized.find(term) != std::string::npos) {
                matches = true;
                break;
            }
        if (!matches)
            continue;
        // Takes two lines before the match and up to seven after it: a match at index 5 takes 3 to
        // 12, and one at 6 then adds only 13. Both bounds only move forward, so the result stays
        // in page order.
        const std::size_t from = i >= 2 ? i - 2 : 0;
        const std::size_t to = std::min(i + 8, kept.size());
        for (std::size_t j = from; j < to; ++j) {
            // Tracks positions, not wording, so overlapping windows add a line once while equal
            // lines elsewhere on the page are kept.
            if (!appended.insert(j).second)
                continue;
            result.push_back(kept[j]);
            if (result.size() == focusedLineLimit)
                return result;
        }
    }
    return result;
}

std::string KivoContextCompactor::compactContextLine(std::string_view line) {
    std::string text = UnicodeText::trimmingWhitespaceAndNewlines(line);
    // Link notes go before bare addresses: the address pattern would swallow the closing bracket
    // and leave "[url:" behind.
    text = linkAnnotation().replacingMatches(text, "");
    text = bareAddress().replacingMatches(text, "");
    text = TextPattern::singleSpaced(text);
    return UnicodeText::trimmingWhitespaceAndNewlines(text);
}

std::optional<std::string> KivoContextCompactor::compactControlsForModel(std::string_view controls) {
    std::vector<std::string> kept;
    for (auto line : lines(controls)) {
        std::string compact = compactContextLine(line);
        if (compact.empty())
            continue;
        // Only lines with something left count towards the limit, so those that held nothing but
        // an address use up no place.
        kept.push_back(std::move(compact));
        if (kept.size() == controlLineLimit)
            break;
    }
    // None, not an empty string, lets compactedPageText leave out the heading as well.
    if (kept.empty())
        return std::nullopt;
    return joined(kept, "\n");
}

// The result can be longer than the input: a page shorter than sliceLength appears whole both as
// start and as end, with headings added. The caller therefore compares lengths before using it.
std::string KivoContextCompactor::compactedPageText(const std::string& text, std::string_view prompt) {
    // The page text keeps its own label line, so the short form shows it twice.
    const std::string pageText = KivoContextSections::semanticPageText(text).value_or(text);
    const auto focused = focusedContextLines(pageText, prompt);
    std::optional<std::string> controls;
    if (auto section = KivoContextSections::visibleControlsSection(text))
        controls = compactControlsForModel(*section);
    // Controls and OCR text are looked up in the full text, since pageText may hold the semantic
    // part alone.
    const auto recognized = KivoContextSections::visibleOCRSection(text);

    std::string compact = "Full page semantic text:\nLeading page text:\n";
    compact += UnicodeText::prefixCharacters(pageText, sliceLength);
    compact += "\n\nFocused lines matching the question:\n";
    compact += focused.empty() ? std::string("None found.") : joined(focused, "\n");
    compact += "\n\nTrailing page text:\n";
    compact += lastCharacters(pageText, sliceLength);
    if (controls) {
        compact += "\n\nVisible page controls and links:\n";
        compact += *controls;
    }
    if (recognized) {
        compact += "\n\nVisible page image text from OCR:\n";
        compact += UnicodeText::prefixCharacters(*recognized, sliceLength);
    }
    return UnicodeText::trimmingWhitespaceAndNewlines(compact);
}

namespace {

// How each section of a question's context that gathered mentions opens:
// its heading, a colon and this character; the pages' sections first.
struct SectionOpening {
    // The text before the colon. The character after it must match too, so a heading merely
    // mentioned in a sentence is less likely to pass for an opening.
    std::string_view heading;
    char after;
};
constexpr std::array<SectionOpening, 4> sectionOpenings = {{
    {KivoContextSections::currentPageHeading, '\n'},
    {KivoContextSections::mentionedTabHeading, '\n'},
    {KivoContextSections::historyPageHeading, '\n'},
    {KivoContextSections::uploadedFileHeading, ' '},
}};
// Covers the first two entries above, so their order matters: only these sections are shortened,
// while history pages and uploaded files are not.
constexpr std::span<const SectionOpening> pageSectionOpenings(sectionOpenings.data(), 2);

// The length test comes first and guards both index reads. The position may equal the text's
// length, as after a closing blank line; nothing matches there.
bool startsWithAny(std::string_view text, std::size_t at, std::span<const SectionOpening> openings) {
    const std::string_view rest = text.substr(at);
    for (const auto& [heading, after] : openings)
        if (rest.size() >= heading.size() + 2 && rest.starts_with(heading) && rest[heading.size()] == ':' &&
            rest[heading.size() + 1] == after)
            return true;
    return false;
}

// The sections of such a text, without the blank lines between them; none
// for the text of one page.
std::optional<std::vector<std::string_view>> contextSections(std::string_view text) {
    if (!startsWithAny(text, 0, sectionOpenings))
        return std::nullopt;
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    // Moves on by one character, not two, so that a heading after three newlines is still found:
    // the first pair is followed by a newline, the second by the heading.
    for (std::size_t at = text.find("\n\n"); at != std::string_view::npos; at = text.find("\n\n", at + 1)) {
        if (!startsWithAny(text, at + 2, sectionOpenings))
            continue;
        // Reached only when a heading follows, so blank lines within a page stay part of its
        // section.
        sections.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    sections.push_back(text.substr(start));
    return sections;
}

} // namespace

// None means there is nothing to replace: no text, a text below the threshold, or one that did not
// get shorter. Title and address are carried over unchanged.
std::optional<AIPageContext>
KivoContextCompactor::compactedContextIfNeeded(const std::optional<AIPageContext>& context,
                                               std::string_view prompt) {
    if (!context || !context->text)
        return std::nullopt;
    const std::string& text = *context->text;
    const std::size_t length = UnicodeText::characterCount(text);
    if (length < compactionThreshold)
        return std::nullopt;

    std::string compact;
    if (auto sections = contextSections(text)) {
        // Several tabs: each page is shortened on its own, so every one keeps
        // its heading, its start and its end.
        std::vector<std::string> kept;
        for (auto section : *sections) {
            const auto excerpt = section.find(KivoContextSections::excerptLine);
            // Sections other than pages, and pages without the excerpt line, go through whole.
            if (!startsWithAny(section, 0, pageSectionOpenings) || excerpt == std::string_view::npos) {
                kept.emplace_back(section);
                continue;
            }
            // Everything up to and including the first excerpt line is kept word for word, so the
            // page can still be told from the others.
            const std::string_view head =
                section.substr(0, excerpt + KivoContextSections::excerptLine.size());
            const std::string pageText(section.substr(head.size()));
            std::string shortened = compactedPageText(pageText, prompt);
            // Decided for each page: a short one keeps its own text while a long neighbour is cut.
            // On equal size the original stays.
            kept.push_back(std::string(head) +
                           (shortened.size() < pageText.size() ? std::move(shortened) : pageText));
        }
        // Puts back the blank lines that contextSections took out between sections.
        compact = joined(kept, "\n\n");
    } else {
        compact = compactedPageText(text, prompt);
    }
    // Compares characters, as the threshold does. If each section was kept as it was, the lengths
    // are equal and the answer is none.
    if (UnicodeText::characterCount(compact) >= length)
        return std::nullopt;
    return AIPageContext{context->title, context->url, std::move(compact)};
}

} // namespace orvane
