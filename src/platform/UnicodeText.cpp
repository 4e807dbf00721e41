/*
 * Trims, repairs, folds, compares and splits UTF-8 text, with GLib for validation and folding and
 * ICU for white space, grapheme boundaries and NFC comparison. Counting, splitting and prefixing
 * first try an ASCII shortcut and otherwise walk ICU's boundaries through forEachBoundary. Those
 * boundaries are UTF-16 offsets into ICU's converted copy, not byte offsets into the caller's
 * text, so pieces are cut from that copy and converted back.
 */
#include "platform/UnicodeText.h"

#include "platform/GObjectRef.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace orvane::UnicodeText {
namespace {

bool isWhitespaceOrNewline(UChar32 c) {
    // ASCII's white space is tab to carriage return and the space; asking ICU
    // for it would load its property tables for names and titles.
    if (c < 0x80)
        return c == ' ' || (c >= '\t' && c <= '\r');
    return u_isUWhiteSpace(c) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// Calls visit(offset) for every grapheme boundary after the start; stops when it
// returns false.
template <typename Visit> void forEachBoundary(std::string_view text, Visit&& visit) {
    // Making an iterator loads its rules, which costs far more than a short
    // text's walk: each thread keeps one.
    thread_local UErrorCode status = U_ZERO_ERROR;
    // The status lives as long as the iterator: if creation fails once, later calls on this thread
    // take the code point fallback too.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_FAILURE(status) || !iterator) {
        // Without ICU data fall back to code points.
        for (int32_t i = 0; i < unicode.length();) {
            // Steps over a surrogate pair as one, so an emoji stored as two UTF-16 units moves i
            // by 2.
            i = unicode.moveIndex32(i, 1);
            if (!visit(unicode, i))
                return;
        }
        return;
    }
    // Also resets the position to the start, so the first next() gives the end of the first
    // character. The iterator is shared by the whole thread and reads from this local string:
    // visit must not start another walk, which would swap the text under this one.
    iterator->setText(unicode);
    for (int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE;
         boundary = iterator->next()) {
        if (!visit(unicode, boundary))
            return;
    }
}

// In ASCII every byte is a character of its own, except a CR LF pair.
bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT gives a negative value for an ill-formed sequence. Trimming stops there and
        // keeps those bytes.
        if (c < 0 || !isWhitespaceOrNewline(c))
            break;
        start = next;
    }
    int32_t end = length;
    // Bounded by start, so the two ends never cross: a text of white space alone leaves start at
    // length, skips this loop and comes out empty. For " a " start is 1 and end becomes 2.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::string validUTF8(std::string_view bytes) {
    // Validation by length also rejects an embedded NUL. Such text goes on to the repair, and the
    // C string read back there does not end early.
    if (g_utf8_validate_len(bytes.data(), bytes.size(), nullptr))
        return std::string(bytes);
    return GLibString(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()))).get();
}

std::string caseFolded(std::string_view text) {
    GLibString result(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    // A null result leaves the text as it was, unfolded.
    std::string out = result ? std::string(result.get()) : std::string(text);
    // İ folds to i with a combining dot above, which no typed i carries.
    for (auto at = out.find("i\xCC\x87"); at != std::string::npos; at = out.find("i\xCC\x87", at + 1))
        out.erase(at + 1, 2);
    return out;
}

bool containsIgnoringCase(std::string_view text, std::string_view query) {
    // Composed alike first, so that an accent typed as a combining mark
    // matches the precomposed letter.
    auto folded = [](std::string_view value) {
        GLibString composed(
            g_utf8_normalize(value.data(), static_cast<gssize>(value.size()), G_NORMALIZE_NFC));
        // g_utf8_normalize returns null for text that is not valid UTF-8; that text is folded
        // without being composed.
        return composed ? caseFolded(composed.get()) : caseFolded(value);
    };
    // An empty query is found at position 0, so it matches every text.
    return folded(text).find(folded(query)) != std::string::npos;
}

bool isBlank(std::string_view text) {
    return trimmingWhitespaceAndNewlines(text).empty();
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    // Without this the walk below would stop at its first boundary and return one character.
    if (count == 0)
        return {};
    if (isAscii(text)) {
        std::size_t end = 0;
        // compare looks at no more bytes than are left, so a CR at the very end counts as one.
        // With count 2, "a\r\nb" moves end to 1 and then 3, giving "a\r\n".
        for (std::size_t seen = 0; seen < count && end < text.size(); ++seen)
            end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        return std::string(text.substr(0, end));
    }
    std::size_t seen = 0;
    // Starts as the whole text, which stands when the walk ends before reaching count boundaries.
    std::string result(text);
    forEachBoundary(text, [&](const icu::UnicodeString& unicode, int32_t boundary) {
        if (++seen < count)
            return true;
        // A boundary at the end means the whole text is wanted, and result holds it already.
        // Otherwise result is cleared first, because toUTF8String appends.
        if (boundary < unicode.length()) {
            result.clear();
            unicode.tempSubString(0, boundary).toUTF8String(result);
        }
        return false;
    });
    return result;
}

std::size_t characterCount(std::string_view text) {
    if (isAscii(text)) {
        std::size_t pairs = 0;
        // Each pair is two bytes but one character: "a\r\nb" has 4 bytes and 1 pair, so the count
        // is 3.
        for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
            ++pairs;
        return text.size() - pairs;
    }
    std::size_t count = 0;
    forEachBoundary(text, [&](const icu::UnicodeString&, int32_t) {
        // The start of the text is not visited, so there is one boundary, its end, for each
        // character.
        ++count;
        return true;
    });
    return count;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> result;
    if (isAscii(text)) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t length = text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
            result.emplace_back(text.substr(at, length));
            at += length;
        }
        return result;
    }
    // Holds the previous boundary, so the pieces join up without gaps. For "e", a combining accent
    // and "x" the boundaries are 2 and 3, which gives two pieces.
    int32_t start = 0;
    forEachBoundary(text, [&](const icu::UnicodeString& unicode, int32_t boundary) {
        std::string character;
        unicode.tempSubString(start, boundary - start).toUTF8String(character);
        result.push_back(std::move(character));
        start = boundary;
        return true;
    });
    return result;
}

namespace {

// Negative for an empty character or one that begins with an ill-formed sequence; callers must
// test for that before asking ICU about the value.
UChar32 firstScalar(std::string_view character) {
    if (character.empty())
        return -1;
    int32_t offset = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset,
            static_cast<int32_t>(character.size()), c);
    return c;
}

} // namespace

bool isWhitespaceCharacter(std::string_view character) {
    const UChar32 c = firstScalar(character);
    return c >= 0 && isWhitespaceOrNewline(c);
}

bool isNumericCharacter(std::string_view character) {
    const UChar32 c = firstScalar(character);
    return c >= 0 && u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    // Identical bytes need no normalizer, so they count as equal even when ICU's data cannot be
    // loaded.
    if (a == b)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return false;
    // ICU calls do nothing once the status holds a failure, so the one check at the end covers
    // both texts.
    const auto left =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), int32_t(a.size()))), status);
    const auto right =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), int32_t(b.size()))), status);
    return U_SUCCESS(status) && left == right;
}

} // namespace orvane::UnicodeText
