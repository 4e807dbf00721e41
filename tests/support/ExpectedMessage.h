#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane::testing {

// A message shown against a table's expectation: none, any text ("*"), or
// exactly this text.
inline void expectMessage(const std::optional<std::string>& shown,
                          const std::optional<std::string>& expected) {
    if (!expected)
        EXPECT_EQ(shown, std::nullopt);
    else if (*expected == "*")
        EXPECT_TRUE(shown && !shown->empty());
    else
        EXPECT_EQ(shown, expected);
}

} // namespace orvane::testing
