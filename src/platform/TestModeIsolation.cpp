#include "platform/TestModeIsolation.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace orvane::TestModeIsolation {

std::optional<std::filesystem::path> apply() {
    if (!Paths::isUITesting())
        return std::nullopt;
    std::string pattern = (Paths::temporaryDirectory() / "orvane-ui-testing-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        // Without a folder of its own a test run must not go on with real data.
        Log::failure("isolate test mode", "cannot create a temporary folder");
        std::abort();
    }
    std::filesystem::path root = pattern;
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_DATA_HOME", "data"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
    };
    for (const auto& [variable, name] : folders) {
        std::filesystem::create_directories(root / name);
        setenv(variable, (root / name).c_str(), 1);
    }
    // The download folder is found through user-dirs.dirs in the config folder.
    std::filesystem::create_directories(root / "downloads");
    std::ofstream(root / "config" / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << (root / "downloads").string() << "\"\n";
    Preferences::resetStandard();
    return root;
}

void remove(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

} // namespace orvane::TestModeIsolation
