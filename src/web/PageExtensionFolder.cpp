#include "web/PageExtensionFolder.h"

#include "BuildConfig.h"
#include "PageExtensionImage.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>

namespace orvane::PageExtensionFolder {

namespace fs = std::filesystem;

namespace {

std::span<const unsigned char> image() {
    return {orvane_page_extension_image,
            static_cast<std::size_t>(orvane_page_extension_image_end - orvane_page_extension_image)};
}

bool holdsExtension(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / fileName, error);
}

// Written into a fresh folder beside its place and renamed into it, so a web
// process never finds half an extension, and two programs starting at once
// both end with a whole one.
tl::expected<void, std::string> write(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    if (error)
        return tl::unexpected("cannot make " + folder.parent_path().string() + ": " + error.message());
    std::string pattern = (folder.parent_path() / ".staged-XXXXXX").string();
    if (!g_mkdtemp_full(pattern.data(), 0755))
        return tl::unexpected("cannot write in " + folder.parent_path().string() + ": " +
                              std::strerror(errno));
    const fs::path staged = pattern;
    auto discard = [&](std::string reason) {
        std::error_code ignored;
        fs::remove_all(staged, ignored);
        return tl::unexpected(std::move(reason));
    };
    {
        std::ofstream out(staged / fileName, std::ios::binary | std::ios::trunc);
        const auto bytes = image();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            return discard("cannot write " + (staged / fileName).string());
    }
    fs::rename(staged, folder, error);
    if (!error)
        return {};
    // Another start may have put it there meanwhile; anything else there
    // without the extension is a leftover and gives way.
    if (holdsExtension(folder)) {
        discard({});
        return {};
    }
    std::error_code removed;
    fs::remove_all(folder, removed);
    fs::rename(staged, folder, error);
    if (error)
        return discard("cannot place " + folder.string() + ": " + error.message());
    return {};
}

bool isIdentifier(const std::string& name) {
    return name.size() == identifier().size() && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// A program writes its folder only at its first start after an install or
// an update, when the extensions of the programs before it are no longer
// anyone's: they go, so updates do not pile them up.
void removeOlderExtensions(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder.parent_path(), error)) {
        const auto name = entry.path().filename().string();
        if (entry.path() != folder && isIdentifier(name) && entry.is_directory(error))
            fs::remove_all(entry.path(), error);
    }
}

tl::expected<fs::path, std::string> ensure(const fs::path& folder) {
    if (holdsExtension(folder))
        return folder;
    if (auto written = write(folder); !written)
        return tl::unexpected(written.error());
    removeOlderExtensions(folder);
    return folder;
}

} // namespace

std::string_view identifier() {
    return ORVANE_PAGE_EXTENSION_ID;
}

tl::expected<fs::path, std::string> locate(const fs::path& program, const fs::path& fallbackRoot) {
    const fs::path buildTree = ORVANE_BUILD_ROOT;
    if (std::mismatch(buildTree.begin(), buildTree.end(), program.begin(), program.end()).first ==
        buildTree.end())
        return fs::path(ORVANE_PAGE_EXTENSION_BUILD_DIR);
    const auto beside = (program.parent_path() / ORVANE_PAGE_EXTENSION_DIR / identifier()).lexically_normal();
    auto besideFolder = ensure(beside);
    if (besideFolder)
        return besideFolder;
    auto fallback = ensure(fallbackRoot / "page-extension" / identifier());
    if (fallback)
        return fallback;
    return tl::unexpected(besideFolder.error() + "; " + fallback.error());
}

} // namespace orvane::PageExtensionFolder
