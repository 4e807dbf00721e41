/*
 * Declares the identifier as a plain value that can be compared, ordered and used as a key in
 * hashed containers.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A 128-bit identifier; its text form is upper-case, as records store it.
class Uuid {
public:
    Uuid() = default; // the nil id

    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    bool isNil() const;

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    // Compares byte by byte from the first, which is also the order of the upper-case text forms.
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace orvane

template <> struct std::hash<orvane::Uuid> {
    std::size_t operator()(const orvane::Uuid& id) const noexcept {
        std::uint64_t a = 0, b = 0;
        for (int i = 0; i < 8; ++i) {
            a = (a << 8) | id.bytes()[i];
            b = (b << 8) | id.bytes()[8 + i];
        }
        // Multiplying one half first keeps ids with two equal halves from all hashing to the same
        // value, as a plain XOR would.
        return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
