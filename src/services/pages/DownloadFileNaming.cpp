#include "services/pages/DownloadFileNaming.h"

#include "platform/Localization.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// The name split as path-extension rules do: "archive.tar.gz" is
// ("archive.tar", "gz"); a name without a dot has no extension.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

enum class Availability { free, taken, failed };

// Whether nothing is at the path; errno holds the reason of a failure.
Availability availability(const std::filesystem::path& candidate,
                          const std::set<std::filesystem::path>& reserved) {
    if (reserved.count(candidate))
        return Availability::taken;
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) == 0)
        return Availability::taken;
    return errno == ENOENT ? Availability::free : Availability::failed;
}

// At most `limit` bytes of the text, never ending inside a UTF-8 sequence.
std::string cutAtCharacter(const std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// base + suffix + "." + extension in at most `limit` bytes, cutting the base.
// An extension too long to leave room for any of the base is cut with it.
std::string fittedName(const std::string& base, const std::string& extension, const std::string& suffix,
                       std::size_t limit) {
    const std::string dottedExtension = extension.empty() ? "" : "." + extension;
    if (suffix.size() + dottedExtension.size() < limit)
        return cutAtCharacter(base, limit - suffix.size() - dottedExtension.size()) + suffix +
               dottedExtension;
    return cutAtCharacter(base + dottedExtension, limit > suffix.size() ? limit - suffix.size() : 0) + suffix;
}

} // namespace

std::string DownloadFileNaming::safeFileName(std::string_view suggested) {
    std::string name(suggested);
    // Either separator ends a path component: a name from a server may use both.
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    std::string clean;
    for (unsigned char character : name)
        if (character >= 0x20 && character != 0x7f)
            clean.push_back(static_cast<char>(character));
    auto first = clean.find_first_not_of(". ");
    clean = first == std::string::npos ? std::string() : clean.substr(first);
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    return clean.empty() ? fallbackFileName : clean;
}

std::size_t DownloadFileNaming::maximumNameLength(const std::filesystem::path& folder) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

tl::expected<std::filesystem::path, std::string>
DownloadFileNaming::uniqueDestination(std::string_view fileName, const std::filesystem::path& folder,
                                      const std::set<std::filesystem::path>& reserved) {
    const std::size_t maximum = maximumNameLength(folder);
    const std::size_t limit =
        maximum > temporarySuffixLength + 16 ? maximum - temporarySuffixLength : maximum;
    std::string name(fileName);
    auto [base, extension] = splitExtension(name);
    for (unsigned number = 1; number < 100000; ++number) {
        std::string suffix = number == 1 ? "" : " " + std::to_string(number);
        std::filesystem::path candidate =
            folder /
            (number == 1 && name.size() <= limit ? name : fittedName(base, extension, suffix, limit));
        switch (availability(candidate, reserved)) {
        case Availability::free:
            return candidate;
        case Availability::taken:
            continue;
        case Availability::failed:
            return tl::unexpected(
                tr("The file cannot be created: {reason}", {{"reason", std::strerror(errno)}}));
        }
    }
    return tl::unexpected(tr("No free file name was found in the download folder."));
}

tl::expected<std::filesystem::path, std::string>
DownloadFileNaming::createDestination(std::string_view suggested, const std::filesystem::path& folder,
                                      const std::set<std::filesystem::path>& reserved) {
    std::string reason;
    if (!Paths::ensureDirectory(folder, &reason))
        return tl::unexpected(tr("The download folder cannot be created: {reason}", {{"reason", reason}}));
    std::string name = safeFileName(suggested);
    // Another writer may take a free name between the check and the creation;
    // then the next free name is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = uniqueDestination(name, folder, reserved);
        if (!candidate)
            return candidate;
        int descriptor =
            ::open(candidate->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            return candidate;
        }
        if (errno != EEXIST)
            return tl::unexpected(
                tr("The file cannot be created: {reason}", {{"reason", std::strerror(errno)}}));
    }
    return tl::unexpected(tr("No free file name was found in the download folder."));
}

} // namespace orvane
