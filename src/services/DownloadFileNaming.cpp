/*
 * Turns a suggested name into a file that exists and belongs to one download. createDestination()
 * makes the folder, cleans the name, asks uniqueDestination() for a free path and creates it
 * exclusively, asking again if another writer got there first. The check alone reserves nothing;
 * only the exclusive creation does.
 */
#include "services/DownloadFileNaming.h"

#include "platform/Localization.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

namespace {

// The name split as path-extension rules do: "archive.tar.gz" is
// ("archive.tar", "gz"); a name without a dot has no extension.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    auto dot = name.rfind('.');
    // A leading dot (".profile") or a trailing one ("notes.") does not start an extension, so the
    // whole name is the base.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool isTaken(const std::filesystem::path& candidate, const std::set<std::filesystem::path>& reserved) {
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling symbolic link also counts as
    // taken.
    return reserved.count(candidate) || std::filesystem::symlink_status(candidate, error).type() !=
                                            std::filesystem::file_type::not_found;
}

std::filesystem::path numbered(const std::filesystem::path& folder, const std::string& base,
                               const std::string& extension, unsigned number) {
    // The number goes before the last extension only: "archive.tar.gz" becomes "archive.tar 2.gz".
    std::string name = base + " " + std::to_string(number);
    if (!extension.empty())
        name += "." + extension;
    return folder / name;
}

} // namespace

// For example "C:\tmp\.. report.pdf " is cut to ".. report.pdf ", then loses its leading dots and
// spaces and its trailing space, leaving "report.pdf". "../.." is cut to ".." and ends as the
// fallback name.
std::string DownloadFileNaming::safeFileName(std::string_view suggested) {
    std::string name(suggested);
    // Either separator ends a path component: a name from a server may use both.
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    std::string clean;
    // The byte must be unsigned: as a signed char, the bytes of non-ASCII UTF-8 letters would be
    // negative and dropped as control characters.
    for (unsigned char character : name)
        if (character >= 0x20 && character != 0x7f)
            clean.push_back(static_cast<char>(character));
    auto first = clean.find_first_not_of(". ");
    clean = first == std::string::npos ? std::string() : clean.substr(first);
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    return clean.empty() ? fallbackFileName : clean;
}

std::filesystem::path DownloadFileNaming::uniqueDestination(std::string_view fileName,
                                                            const std::filesystem::path& folder,
                                                            const std::set<std::filesystem::path>& reserved) {
    std::string name(fileName);
    std::filesystem::path candidate = folder / name;
    if (!isTaken(candidate, reserved))
        return candidate;
    auto [base, extension] = splitExtension(name);
    // Starts at 2 because the plain name counts as the first.
    for (unsigned number = 2;; ++number) {
        candidate = numbered(folder, base, extension, number);
        if (!isTaken(candidate, reserved))
            return candidate;
    }
}

tl::expected<std::filesystem::path, std::string>
DownloadFileNaming::createDestination(std::string_view suggested, const std::filesystem::path& folder,
                                      const std::set<std::filesystem::path>& reserved) {
    std::string reason;
    if (!Paths::ensureDirectory(folder, &reason))
        return tl::unexpected(tr("The download folder cannot be created: ") + reason);
    std::string name = safeFileName(suggested);
    // Another writer may take a free name between the check and the creation;
    // then the next free name is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = uniqueDestination(name, folder, reserved);
        // O_EXCL makes the call fail with EEXIST when anything, even a symbolic link, has the
        // name, so an existing file is never opened or emptied.
        int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            // The descriptor is closed but the empty file stays, holding the name until the
            // download is written.
            return candidate;
        }
        // Another name would not help against errors such as a missing permission or a full disk,
        // so these end the search.
        if (errno != EEXIST)
            return tl::unexpected(tr("The file cannot be created: ") + std::strerror(errno));
    }
    return tl::unexpected(tr("No free file name was found in the download folder."));
}

} // namespace orvane
