/*
 * Measures container nesting by scanning the raw bytes, so that a caller can refuse a file before
 * a recursive parser sees it. A leading "bplist" selects the binary walk; other data goes to the
 * XML scan. The XML scan counts tags without validating them and yields a number for whatever text
 * it gets, while the binary walk checks offsets and references and yields nothing when one is out
 * of range. Neither recurses, so deep data costs heap at most, not call stack.
 */
#include "services/import/PropertyListNesting.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvane::PropertyListNesting {
namespace {

// A counter rises at each opening array or dict tag and falls at each closing one, and the highest
// value is kept. "<dict><array/></dict>" gives 1, because a self-closing container holds nothing
// and is not counted.
std::size_t xmlDepth(std::string_view data, std::size_t stopAbove) {
    std::size_t depth = 0, deepest = 0;
    auto skipPast = [&](std::size_t from, std::string_view end) {
        const auto found = data.find(end, from);
        return found == std::string_view::npos ? data.size() : found + end.size();
    };
    // The character after the name has to end it, so that "<dictionary>" is not taken for a dict.
    auto isElement = [&](std::size_t nameStart, std::string_view name) {
        if (data.compare(nameStart, name.size(), name) != 0)
            return false;
        const std::size_t after = nameStart + name.size();
        return after < data.size() && (data[after] == '>' || data[after] == '/' || data[after] == ' ' ||
                                       data[after] == '\t' || data[after] == '\n' || data[after] == '\r');
    };
    for (std::size_t i = data.find('<'); i != std::string_view::npos; i = data.find('<', i)) {
        // Tags inside comments and CDATA are text and must not count. An unterminated section
        // moves i to the end of the data, which ends the loop.
        if (data.compare(i, 4, "<!--") == 0) {
            i = skipPast(i + 4, "-->");
            continue;
        }
        if (data.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast(i + 9, "]]>");
            continue;
        }
        const std::size_t close = data.find('>', i);
        if (close == std::string_view::npos)
            break;
        if (data[i + 1] == '/') {
            // A stray closing tag must not take the unsigned counter below zero, where it would
            // wrap to a huge depth.
            if ((isElement(i + 2, "array") || isElement(i + 2, "dict")) && depth > 0)
                --depth;
        } else if ((isElement(i + 1, "array") || isElement(i + 1, "dict")) && data[close - 1] != '/') {
            deepest = std::max(deepest, ++depth);
            // The result is then stopAbove + 1, which tells the caller the limit is passed but not
            // the full depth.
            if (deepest > stopAbove)
                return deepest;
        }
        i = close + 1;
    }
    return deepest;
}

// Reads a big-endian number: the bytes 01 02 give 258. The caller has to make sure that at + size
// lies within the data and that size is at most 8.
std::uint64_t bigEndian(std::string_view data, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
}

// The binary form: objects found through an offset table, containers holding
// references (indices) to other objects.
std::optional<std::size_t> binaryDepth(std::string_view data, std::size_t stopAbove) {
    constexpr std::size_t trailerSize = 32, headerSize = 8;
    if (data.size() < headerSize + trailerSize)
        return std::nullopt;
    const std::size_t trailer = data.size() - trailerSize;
    const std::size_t offsetSize = static_cast<unsigned char>(data[trailer + 6]);
    const std::size_t refSize = static_cast<unsigned char>(data[trailer + 7]);
    const std::uint64_t count = bigEndian(data, trailer + 8, 8);
    const std::uint64_t top = bigEndian(data, trailer + 16, 8);
    const std::uint64_t table = bigEndian(data, trailer + 24, 8);
    // Dividing the table's room by offsetSize avoids the overflow that count * offsetSize could
    // have. Once this holds, every index below count has its table entry before the trailer, and
    // count is no larger than the data, which bounds the vectors allocated below.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
        table < headerSize || table > trailer || (trailer - table) / offsetSize < count)
        return std::nullopt;

    // Whether an object is a container (array, set or dictionary) and the
    // references it holds; nothing when they leave the data.
    struct Object {
        bool isContainer = false;
        std::vector<std::uint64_t> references;
    };
    auto read = [&](std::uint64_t object) -> std::optional<Object> {
        const std::uint64_t offset = bigEndian(data, std::size_t(table + object * offsetSize), offsetSize);
        // Objects lie between the header and the offset table; an offset elsewhere would read
        // other parts of the file as an object.
        if (offset < headerSize || offset >= table)
            return std::nullopt;
        const auto marker = static_cast<unsigned char>(data[offset]);
        const unsigned type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return Object{};
        std::uint64_t length = marker & 0xF;
        std::uint64_t at = offset + 1;
        // A low half of 0xF means the length follows as an integer object, whose own low half is
        // the power of two of its byte count: 0x11 announces 2 bytes.
        if (length == 0xF) {
            if (at >= table || (static_cast<unsigned char>(data[at]) >> 4) != 0x1)
                return std::nullopt;
            const std::size_t intSize = std::size_t(1) << (static_cast<unsigned char>(data[at]) & 0xF);
            if (intSize > 8 || at + 1 + intSize > table)
                return std::nullopt;
            length = bigEndian(data, std::size_t(at + 1), intSize);
            at += 1 + intSize;
        }
        const std::uint64_t refs = type == 0xD ? length * 2 : length; // a dictionary's keys, then its values
        // Bounding length first rules out a doubled value that wrapped around. The division then
        // shows that all references fit before the table, so the reserve and the loop stay within
        // the data.
        if (length > table || (table - at) / refSize < refs)
            return std::nullopt;
        Object result{true, {}};
        result.references.reserve(std::size_t(refs));
        for (std::uint64_t i = 0; i < refs; ++i) {
            const std::uint64_t ref = bigEndian(data, std::size_t(at + i * refSize), refSize);
            if (ref >= count)
                return std::nullopt;
            result.references.push_back(ref);
        }
        return result;
    };

    // Depth first without recursion; each object is summed up once.
    enum : unsigned char { unseen, onPath, done };
    // onPath marks an ancestor that is still open, so meeting it again is a loop. done means the
    // object's entry in below is final, so an object shared by many containers is not walked
    // again.
    std::vector<unsigned char> state(std::size_t(count), unseen);
    std::vector<std::size_t> below(std::size_t(count), 0);
    struct Frame {
        std::uint64_t object;
        Object contents;
        std::size_t next = 0;
    };
    std::vector<Frame> path;
    auto enter = [&](std::uint64_t object) {
        auto contents = read(object);
        if (!contents)
            return false;
        state[std::size_t(object)] = onPath;
        path.push_back({object, std::move(*contents), 0});
        return true;
    };
    if (!enter(top))
        return std::nullopt;
    while (!path.empty()) {
        // The last entry may be a string or number, hence the extra one: with stopAbove 2, three
        // entries can be two arrays and a string, but four prove at least three containers.
        if (path.size() > stopAbove + 1)
            return path.size();
        Frame& frame = path.back();
        const auto& children = frame.contents.references;
        if (frame.next < children.size()) {
            const std::uint64_t child = children[frame.next++];
            if (state[std::size_t(child)] == onPath)
                return std::nullopt;
            // enter may reallocate path and leave frame and children dangling, so the loop starts
            // over and fetches them again.
            if (state[std::size_t(child)] == unseen && !enter(child))
                return std::nullopt;
            continue;
        }
        std::size_t deepest = 0;
        for (std::uint64_t child : children)
            deepest = std::max(deepest, below[std::size_t(child)]);
        // An array of strings gets 1 and an array holding that array gets 2; objects that are not
        // containers add nothing.
        below[std::size_t(frame.object)] = frame.contents.isContainer ? deepest + 1 : 0;
        state[std::size_t(frame.object)] = done;
        path.pop_back();
    }
    return below[std::size_t(top)];
}

} // namespace

std::optional<std::size_t> depth(std::string_view data, std::size_t stopAbove) {
    if (data.starts_with("bplist"))
        return binaryDepth(data, stopAbove);
    return xmlDepth(data, stopAbove);
}

} // namespace orvane::PropertyListNesting
