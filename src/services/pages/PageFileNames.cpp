/*
 * Makes file names from page titles and hosts, and writes bytes under such a name without
 * replacing an existing file. The naming functions clean the text and fall back to a fixed word
 * when nothing is left. uniqueFilePath only proposes a free name, which may be taken a moment
 * later, so the writers claim it with a call that fails if it exists and then ask for another.
 * Data is written to a temporary file first and appears under its final name only when complete.
 */
#include "services/pages/PageFileNames.h"

#include "models/TypedText.h"
#include "platform/UnicodeText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::PageFileNames {
namespace {

void replaceAll(std::string& text, char from, char to) {
    for (auto& c : text) {
        if (c == from)
            c = to;
    }
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// C0 controls, DEL, and the C1 controls as UTF-8 (U+0080 to U+009F).
std::string withoutControlCharacters(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // char may be signed, and then bytes from 0x80 up would be negative and fall under the
        // 0x20 test.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        result.push_back(static_cast<char>(c));
    }
    return result;
}

} // namespace

// Controls go first, so a dot hidden behind one is still found at the start. "../a" becomes "..-a"
// and then "-a". The result can be empty, which callers have to handle.
std::string sanitizedComponent(const std::string& text) {
    std::string result = withoutControlCharacters(text);
    replaceAll(result, '/', '-');
    std::size_t start = 0;
    while (start < result.size() && (result[start] == '.' || isSpace(result[start])))
        ++start;
    return result.substr(start);
}

std::string captureFileName(const Url& url) {
    std::string host = url.host().value_or("");
    // An IPv6 host contains colons: "::1" becomes "--1".
    replaceAll(host, ':', '-');
    replaceAll(host, '/', '-');
    host = sanitizedComponent(host);
    if (host.empty())
        host = "page";
    return "Orvane Capture - " + host + ".png";
}

std::string exportFileName(const std::string& title, const Url& url) {
    std::string name = UnicodeText::trimmingWhitespaceAndNewlines(title);
    replaceAll(name, '/', '-');
    replaceAll(name, ':', '-');
    // Trimmed again because removing control characters can leave blanks at the end. A title of
    // "..." ends up empty here and the host is used instead.
    name = UnicodeText::trimmingWhitespaceAndNewlines(sanitizedComponent(name));
    if (!name.empty())
        return name;
    std::string host = url.host().value_or("");
    replaceAll(host, ':', '-');
    host = sanitizedComponent(host);
    return host.empty() ? "Page" : host;
}

std::string withExtension(const std::string& name, const std::string& extension) {
    const std::string suffix = "." + TypedText::lowercased(extension);
    const std::string lowered = TypedText::lowercased(name);
    // "photo.PNG" already has the extension "png" and is kept. The strict size test means a name
    // that is nothing but ".png" still gets one added.
    return lowered.size() > suffix.size() && lowered.ends_with(suffix) ? name : name + "." + extension;
}

std::filesystem::path uniqueFilePath(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    auto candidate = folder / name;
    const auto stem = std::filesystem::path(name).stem().string();
    const auto extension = std::filesystem::path(name).extension().string();
    // symlink_status does not follow links, so a dangling link counts as taken. After "Report.pdf"
    // comes "Report 2.pdf"; for "a.tar.gz" the number goes before the last extension, "a.tar
    // 2.gz".
    for (int number = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)); ++number)
        candidate = folder / (stem + " " + std::to_string(number) + extension);
    return candidate;
}

namespace {

std::string lastError() {
    return std::strerror(errno);
}

// write may take only part of the data, so the loop continues from where it stopped and repeats
// interrupted calls. A return of 0 counts as failure, since retrying might never end. The fsync
// brings out disk errors before success is reported.
bool writeAll(int fd, const Bytes& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const auto n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// For file systems without hard links: an exclusive create is as safe, only
// not all-or-nothing.
tl::expected<std::filesystem::path, std::string>
writeExclusively(const std::filesystem::path& folder, const std::string& name, const Bytes& data) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto target = uniqueFilePath(folder, name);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return tl::unexpected(lastError());
        const bool ok = writeAll(fd, data);
        // The error text is taken now because close and unlink may change errno.
        const std::string reason = ok ? std::string() : lastError();
        // close stands first so that it runs even after a failed write; the other order would leak
        // the descriptor.
        if (::close(fd) != 0 || !ok) {
            ::unlink(target.c_str());
            return tl::unexpected(reason.empty() ? lastError() : reason);
        }
        return target;
    }
    return tl::unexpected(std::string(std::strerror(EEXIST)));
}

} // namespace

tl::expected<std::filesystem::path, std::string>
writeWithoutReplacing(const std::filesystem::path& folder, const std::string& name, const Bytes& data) {
    // The temporary file lies in the target folder because a hard link cannot cross file systems.
    std::string temporary = (folder / ".orvane-write-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return tl::unexpected(lastError());
    // mkstemp creates the file for its owner only; 0644 lets others read the finished file.
    const bool ok = writeAll(fd, data) && ::fchmod(fd, 0644) == 0;
    const std::string reason = ok ? std::string() : lastError();
    if (::close(fd) != 0 || !ok) {
        ::unlink(temporary.c_str());
        return tl::unexpected(reason.empty() ? lastError() : reason);
    }
    // link() fails with EEXIST rather than replace, so a name taken meanwhile
    // just moves us on to the next one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto target = uniqueFilePath(folder, name);
        // After link both names refer to the same file, so removing the temporary one leaves the
        // data in place.
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return target;
        }
        if (errno == EEXIST)
            continue;
        const int linkError = errno;
        ::unlink(temporary.c_str());
        // These errors can mean that the file system has no hard links, so the data is written
        // again from memory under an exclusively created name.
        if (linkError == EPERM || linkError == EOPNOTSUPP || linkError == ENOSYS)
            return writeExclusively(folder, name, data);
        return tl::unexpected(std::string(std::strerror(linkError)));
    }
    ::unlink(temporary.c_str());
    return tl::unexpected(std::string(std::strerror(EEXIST)));
}

} // namespace orvane::PageFileNames
