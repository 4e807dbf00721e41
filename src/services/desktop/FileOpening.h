#pragma once

#include <filesystem>

namespace orvane {

// Opens and reveals downloaded files through the desktop. Nothing is
// reported back: a file moved or deleted meanwhile just does nothing.
struct FileOpening {
    // A file that some handler would run, install or launch when opened:
    // programs of Linux, Windows and Java, AppImages, scripts of any
    // interpreter, desktop entries, installers and packages, anything with
    // an execute permission, and whatever is not a plain file. Judged by its
    // name and by its bytes, so a wrong extension does not hide one. Linux
    // has no quarantine, so such files are never opened from a click.
    static bool isRunnable(const std::filesystem::path& path);

    // Opens with the default application; a runnable file is revealed instead.
    static void open(const std::filesystem::path& path);
    // Shows the file selected in the file manager, or opens its folder when
    // no file manager answers.
    static void reveal(const std::filesystem::path& path);
    // Opens a folder in the file manager.
    static void openFolder(const std::filesystem::path& folder);
};

} // namespace orvane
