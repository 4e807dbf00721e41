/*
 * Turns lists of ids, numbers and free texts into one comma-joined string and back. The encoders
 * share join and differ only in how one entry becomes text; the decoders share forEachPiece and
 * differ in how a piece is read. Decoding reports no errors: an id or number that does not parse
 * is left out, so the result can be shorter than the stored list.
 */
#include "services/persistence/ListTextCoding.h"

#include <charconv>
#include <cmath>

namespace orvane::ListTextCoding {

namespace {

// Calls fn for each non-empty piece, so "a,,b" gives "a" and "b" and an empty text gives nothing.
// After the last piece end is size(), start moves one past it and the loop stops.
template <typename Fn> void forEachPiece(std::string_view text, Fn fn) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            fn(text.substr(start, end - start));
        start = end + 1;
    }
}

template <typename T, typename Fn> std::string join(const std::vector<T>& values, Fn piece) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out += piece(values[i]);
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// to_chars writes 1.0 as "1", so ".0" is added; "1e+300" already has an "e", and infinity and NaN
// stay as the words to_chars gives.
std::string doubleText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string encodeUUIDList(const std::vector<Uuid>& ids) {
    return join(ids, [](const Uuid& id) { return id.string(); });
}

std::vector<Uuid> decodeUUIDList(std::string_view text) {
    std::vector<Uuid> ids;
    forEachPiece(text, [&](std::string_view piece) {
        if (auto id = Uuid::parse(piece))
            ids.push_back(*id);
    });
    return ids;
}

std::string encodeDoubleList(const std::vector<double>& values) {
    return join(values, doubleText);
}

std::vector<double> decodeDoubleList(std::string_view text) {
    std::vector<double> values;
    forEachPiece(text, [&](std::string_view piece) {
        double value = 0;
        auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // The number must use up the whole piece: "0.5x" stops at the "x" and is dropped, not read
        // as 0.5.
        if (result.ec == std::errc() && result.ptr == piece.data() + piece.size())
            values.push_back(value);
    });
    return values;
}

// Escaping "%" too keeps this reversible: the entry "%2C" is stored as "%252C" and comes back as
// "%2C", not as a comma.
std::string encodeTextList(const std::vector<std::string>& texts) {
    return join(texts, [](const std::string& entry) {
        std::string out;
        for (char c : entry) {
            if (c == '%')
                out += "%25";
            else if (c == ',')
                out += "%2C";
            else
                out.push_back(c);
        }
        return out;
    });
}

std::vector<std::string> decodeTextList(std::string_view text) {
    std::vector<std::string> texts;
    forEachPiece(text, [&](std::string_view piece) {
        std::string entry;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            int hi = -1, lo = -1;
            if (piece[i] == '%' && i + 2 < piece.size()) {
                hi = hexDigit(piece[i + 1]);
                lo = hexDigit(piece[i + 2]);
            }
            if (hi >= 0 && lo >= 0) {
                entry.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
            } else {
                entry.push_back(piece[i]); // a stray "%" stays as written
            }
        }
        texts.push_back(std::move(entry));
    });
    return texts;
}

} // namespace orvane::ListTextCoding
