#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::PageExtensionFolder {

// The folder WebKit loads the program's page extension from, for the program
// at `program`. A program in its build tree uses the build's own folder. Any
// other uses `<its folder>/../lib/orvane/page-extension/<identifier>`: the
// extension it was built with is carried in the program itself, so an
// updated program, which replaces only its own file, never loads an older
// extension. When that folder lacks the extension, it is written there from
// the program's copy, or under `<fallbackRoot>/page-extension/<identifier>`
// where the program's prefix cannot be written.
tl::expected<std::filesystem::path, std::string> locate(const std::filesystem::path& program,
                                                        const std::filesystem::path& fallbackRoot);

// The name of the extension this program carries: a digest of its bytes.
std::string_view identifier();

// The extension's file name in its folder.
inline constexpr const char* fileName = "liborvane-page-extension.so";

} // namespace orvane::PageExtensionFolder
