/*
 * Walks down the process tree through /proc, calling itself for each child listed, and gathers
 * those whose executable is WebKitWebProcess.
 */
#include "uisupport/WebProcesses.h"

#include <fstream>

namespace orvane::testing {

std::set<int> webProcessIDsBelow(const std::filesystem::path& process) {
    std::set<int> found;
    std::error_code error;
    for (const auto& thread : std::filesystem::directory_iterator(process / "task", error)) {
        std::ifstream children(thread.path() / "children");
        for (int child = 0; children >> child;) {
            const std::filesystem::path path = "/proc/" + std::to_string(child);
            // A child may have ended since it was listed; its link then reads as an empty path,
            // which matches nothing.
            std::error_code unreadable;
            if (std::filesystem::read_symlink(path / "exe", unreadable).filename() == "WebKitWebProcess")
                found.insert(child);
            found.merge(webProcessIDsBelow(path));
        }
    }
    return found;
}

} // namespace orvane::testing
