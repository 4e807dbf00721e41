/*
 * Maps enumeration cases to texts and back by searching a short list of pairs from the front.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane {

// The text raw values of an enumeration's cases, in case order.
template <typename Enum, std::size_t N> struct RawValueTable {
    std::array<std::pair<Enum, std::string_view>, N> entries;

    std::string rawValue(Enum value) const {
        for (const auto& [candidate, text] : entries)
            if (candidate == value)
                return std::string(text);
        // A value without an entry gets the first entry's text, so the table must not be empty.
        return std::string(entries.front().second);
    }

    std::optional<Enum> fromRawValue(std::string_view text) const {
        // Compares exactly, letter case included.
        for (const auto& [candidate, raw] : entries)
            if (raw == text)
                return candidate;
        return std::nullopt;
    }
};

} // namespace orvane
