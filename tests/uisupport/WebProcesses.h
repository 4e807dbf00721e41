#pragma once

#include <filesystem>
#include <set>

namespace orvane::testing {

// The ids of the WebKit web processes below a process (the sandbox starts
// them), read from the children lists of its threads.
std::set<int> webProcessIDsBelow(const std::filesystem::path& process);

} // namespace orvane::testing
