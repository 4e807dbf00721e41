#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {

// Mixes the hash of each value into seed, in order; an optional hashes its
// presence and then its value, a list its length and then its elements.
template <typename T> void hashCombine(std::size_t& seed, const T& value);

namespace detail {
inline void mix(std::size_t& seed, std::size_t h) {
    seed ^= h + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

template <typename T> struct Hasher {
    static std::size_t hash(const T& value) { return std::hash<T>{}(value); }
};
template <typename T> struct Hasher<std::optional<T>> {
    static std::size_t hash(const std::optional<T>& value) {
        std::size_t seed = value.has_value();
        if (value)
            hashCombine(seed, *value);
        return seed;
    }
};
template <typename T> struct Hasher<std::vector<T>> {
    static std::size_t hash(const std::vector<T>& values) {
        std::size_t seed = values.size();
        for (const auto& value : values)
            hashCombine(seed, value);
        return seed;
    }
};
template <> struct Hasher<std::chrono::system_clock::time_point> {
    static std::size_t hash(const std::chrono::system_clock::time_point& value) {
        return std::hash<long long>{}(static_cast<long long>(value.time_since_epoch().count()));
    }
};
} // namespace detail

template <typename T> void hashCombine(std::size_t& seed, const T& value) {
    detail::mix(seed, detail::Hasher<T>::hash(value));
}

template <typename... Ts> std::size_t hashValues(const Ts&... values) {
    std::size_t seed = 0;
    (hashCombine(seed, values), ...);
    return seed;
}

} // namespace orvane
