#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// The tips of the quick tour; the raw values are the integers.
enum class InitialTourTip : int { commandBar = 0, spaces = 1, ask = 2 };

inline std::optional<InitialTourTip> initialTourTipFromRawValue(std::int64_t value) {
    if (value < 0 || value > 2)
        return std::nullopt;
    return static_cast<InitialTourTip>(value);
}

} // namespace orvane
