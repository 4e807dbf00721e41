#pragma once

#include "models/Url.h"
#include "platform/Bytes.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <string>

namespace orvane {

// Names of the files the program writes from a page (captures, exports) and
// the writing of a capture. Page titles and hosts are outside input: a name
// made from them never holds "/", NUL or control characters and never starts
// with a dot, so it always names one plain file inside the chosen folder.
namespace PageFileNames {

// Drops NUL and control characters, then leading dots and white space.
std::string sanitizedComponent(const std::string& text);

// "Orvane Capture - " + the host (":" and "/" as "-"; "page" without a host) + ".png".
std::string captureFileName(const Url& url);

// The suggested base name of an export: the trimmed title with "/" and ":"
// as "-", else the host with ":" as "-", else "Page".
std::string exportFileName(const std::string& title, const Url& url);
// `name` + "." + `extension`, unless the name already ends so (in any case):
// a PDF's tab is titled after its file.
std::string withExtension(const std::string& name, const std::string& extension);

// `name` when no such file exists in the folder, else "stem 2.ext", "stem 3.ext" ...
std::filesystem::path uniqueFilePath(const std::filesystem::path& folder, const std::string& name);

// Writes the data completely under a name of its own, then links it in under
// the first free name (see uniqueFilePath), so no existing file is ever
// replaced, also when another writer takes a name meanwhile. The written path,
// or the reason it failed.
tl::expected<std::filesystem::path, std::string>
writeWithoutReplacing(const std::filesystem::path& folder, const std::string& name, const Bytes& data);

} // namespace PageFileNames

} // namespace orvane
