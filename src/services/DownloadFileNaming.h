#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace orvane {

// Where a downloaded or saved file goes: a plain name inside the download
// folder that clashes with nothing on disk and with no running download.
class DownloadFileNaming {
public:
    static constexpr const char* fallbackFileName = "Download";

    // The suggested name reduced to a plain file name: its last path
    // component, without control characters or leading dots; the fallback
    // name when nothing is left.
    static std::string safeFileName(std::string_view suggested);

    // The first free name: "report.pdf", then "report 2.pdf", "report 3.pdf"…
    // A path taken on disk (file or folder) or in `reserved` is not free.
    static std::filesystem::path uniqueDestination(std::string_view fileName, const std::filesystem::path& folder,
                                                   const std::set<std::filesystem::path>& reserved = {});

    // Cleans the suggested name and creates an empty file for it in the
    // folder, exclusively, so two writers never share a destination. The
    // folder is made when missing. The error is a user-facing reason.
    static tl::expected<std::filesystem::path, std::string>
    createDestination(std::string_view suggested, const std::filesystem::path& folder,
                      const std::set<std::filesystem::path>& reserved = {});
};

} // namespace orvane
