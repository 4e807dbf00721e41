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

    // While a download runs the engine writes beside its destination, to the
    // destination's name with ".wkdownload" appended: that must fit too.
    static constexpr std::size_t temporarySuffixLength = 11;

    // The longest file name, in bytes, that the folder's file system takes.
    static std::size_t maximumNameLength(const std::filesystem::path& folder);

    // The first free name: "report.pdf", then "report 2.pdf", "report 3.pdf"…
    // A name too long for the folder (with room for the temporary suffix) is
    // shortened first: its base is cut at a character boundary, its extension
    // kept. A path taken on disk (file or folder) or in `reserved` is not
    // free; any other failure to look at a path ends the search with its
    // user-facing reason.
    static tl::expected<std::filesystem::path, std::string>
    uniqueDestination(std::string_view fileName, const std::filesystem::path& folder,
                      const std::set<std::filesystem::path>& reserved = {});

    // Cleans the suggested name and creates an empty file for it in the
    // folder, exclusively, so two writers never share a destination. The
    // folder is made when missing. The error is a user-facing reason.
    static tl::expected<std::filesystem::path, std::string>
    createDestination(std::string_view suggested, const std::filesystem::path& folder,
                      const std::set<std::filesystem::path>& reserved = {});
};

} // namespace orvane
