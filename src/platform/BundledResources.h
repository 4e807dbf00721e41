#pragma once

#include <optional>
#include <string>

namespace orvane {

// The text of a file bundled in the program's resources ("/app/orvane/Orvane/…");
// none when there is no such file, with GLib's reason in `failure` when given.
std::optional<std::string> bundledResourceText(const std::string& path, std::string* failure = nullptr);

} // namespace orvane
