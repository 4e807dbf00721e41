#include "platform/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace orvane::UnicodeText {
namespace {

bool isWhitespaceOrNewline(UChar32 c) {
    return u_isUWhiteSpace(c) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// Calls visit(offset) for every grapheme boundary after the start; stops when it
// returns false.
template <typename Visit> void forEachBoundary(std::string_view text, Visit&& visit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_FAILURE(status) || !iterator) {
        // Without ICU data fall back to code points.
        for (int32_t i = 0; i < unicode.length();) {
            i = unicode.moveIndex32(i, 1);
            if (!visit(unicode, i))
                return;
        }
        return;
    }
    iterator->setText(unicode);
    for (int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE;
         boundary = iterator->next()) {
        if (!visit(unicode, boundary))
            return;
    }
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
        if (c < 0 || !isWhitespaceOrNewline(c))
            break;
        start = next;
    }
    int32_t end = length;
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

bool isBlank(std::string_view text) {
    return trimmingWhitespaceAndNewlines(text).empty();
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (count == 0)
        return {};
    std::size_t seen = 0;
    std::string result(text);
    forEachBoundary(text, [&](const icu::UnicodeString& unicode, int32_t boundary) {
        if (++seen < count)
            return true;
        if (boundary < unicode.length()) {
            result.clear();
            unicode.tempSubString(0, boundary).toUTF8String(result);
        }
        return false;
    });
    return result;
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachBoundary(text, [&](const icu::UnicodeString&, int32_t) {
        ++count;
        return true;
    });
    return count;
}

} // namespace orvane::UnicodeText
