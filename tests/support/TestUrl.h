#pragma once

#include "models/Url.h"

#include <gtest/gtest.h>

namespace orvane::testing {

// A URL from a literal the test knows to be absolute; a typo fails the test.
inline Url url(const char* text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << "not an absolute URL: " << text;
    return parsed ? *parsed : Url::fileURL("/");
}

} // namespace orvane::testing
