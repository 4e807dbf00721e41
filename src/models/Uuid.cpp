/*
 * Creates, reads and writes 128-bit identifiers as 16 bytes in text order. Parsing takes either
 * letter case and writing gives upper case, so text that went through both is normalised.
 */
#include "models/Uuid.h"

#include <cctype>
#include <random>

namespace orvane {

Uuid Uuid::random() {
    // One engine per thread, seeded on the thread's first call, so no lock is needed.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    Uuid id;
    std::uint64_t a = engine(), b = engine();
    for (int i = 0; i < 8; ++i) {
        id.bytes_[i] = static_cast<std::uint8_t>(a >> (i * 8));
        id.bytes_[8 + i] = static_cast<std::uint8_t>(b >> (i * 8));
    }
    id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40); // version 4
    id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Checks the layout and the digits only, not the version or variant bits.
std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    Uuid id;
    int byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        // Reading i + 1 stays in range: the length is 36 and the groups between hyphens have even
        // lengths, so a pair never straddles a hyphen or the end.
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        id.bytes_[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return id;
}

std::string Uuid::string() const {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 digit groups that
        // parse expects.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[bytes_[i] >> 4]);
        out.push_back(digits[bytes_[i] & 0x0F]);
    }
    return out;
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b != 0)
            return false;
    return true;
}

} // namespace orvane
