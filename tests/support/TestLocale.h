#pragma once

#include "support/TestEnvironment.h"

#include <optional>
#include <string>

namespace orvane::testing {

// The UTF-8 locale of a language ("de_DE", "tr_TR") for a test: the
// system's, or one made with localedef (from the locales package's sources)
// in the test's folder, with LOCPATH pointing there for the test's life. Its
// name ("de_DE.UTF-8"), or none when it can be neither found nor made.
std::optional<std::string> localeForTest(TestEnvironment& env, const std::string& language);

} // namespace orvane::testing
