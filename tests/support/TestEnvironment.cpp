/*
 * Moves a test into a folder tree and environment of its own, and offers helpers for the GLib main
 * loop, files and desktop registration. The constructor makes the folders and redirects variables
 * through setVariable, which notes each earlier value for the destructor to put back. The
 * variables belong to the whole process, so environments that overlap must be destroyed in reverse
 * order of creation.
 */
#include "support/TestEnvironment.h"

#include "platform/Preferences.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane::testing {

namespace {
// Copies the value, because a later setenv may invalidate getenv's pointer. A variable set to an
// empty text stays distinct from an unset one.
std::optional<std::string> currentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}
} // namespace

TestEnvironment::TestEnvironment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer.
    char* made = mkdtemp(pattern.data());
    if (!made)
        throw std::runtime_error("cannot make a temporary folder");
    root_ = made;
    for (auto sub : {"home", "data", "config", "cache", "state", "tmp", "runtime"})
        std::filesystem::create_directories(root_ / sub);
    // The XDG specification asks for owner-only access to a runtime folder; replace drops whatever
    // group and other bits the umask let through.
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setVariable("HOME", home().string());
    setVariable("XDG_DATA_HOME", dataHome().string());
    setVariable("XDG_CONFIG_HOME", configHome().string());
    setVariable("XDG_CACHE_HOME", (root_ / "cache").string());
    setVariable("XDG_STATE_HOME", (root_ / "state").string());
    setVariable("TMPDIR", tmp().string());
    setVariable("ORVANE_UI_TESTING", std::nullopt);
    setVariable("ORVANE_UI_TESTING_STORE_ID", std::nullopt);
    setVariable("ORVANE_UI_TESTING_FIXTURE", std::nullopt);
    Preferences::resetStandard();
}

TestEnvironment::~TestEnvironment() {
    for (auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    Preferences::resetStandard();
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void TestEnvironment::setVariable(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change saves the old value. After setting HOME to A and then to B, the
    // destructor still restores what was there before A.
    if (!saved_.count(name))
        saved_[name] = currentValue(name);
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

bool runMainLoopUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!predicate()) {
        // Past the deadline the predicate is asked once more, so a condition met during the last
        // iteration still counts.
        if (std::chrono::steady_clock::now() > deadline)
            return predicate();
        // Wake at least every 10 ms so the deadline is checked.
        guint tick = g_timeout_add(
            10, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        // The timer may have fired and removed itself already. Looking it up first avoids the
        // warning g_source_remove gives for an unknown id.
        GSource* source = g_main_context_find_source_by_id(nullptr, tick);
        if (source)
            g_source_destroy(source);
    }
    return true;
}

void runMainLoopFor(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The extra second keeps the timeout from cutting the wait short: for 0.05 the predicate ends
    // it at 0.05 s, well before 1.05 s.
    runMainLoopUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, seconds + 1.0);
}

void markFirstRunDone() {
    auto& preferences = Preferences::standard();
    preferences.setBool("Orvane.InitialOnboarding.Completed", true);
    preferences.setBool("Orvane.InitialOnboarding.TourCompleted", true);
    preferences.setBool("Orvane.HasCompletedAccountChoice", true);
}

// A file that cannot be opened reads as an empty text, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

void installSchemeHandler(const std::string& scheme, const std::filesystem::path& program,
                          const std::filesystem::path& received) {
    // printf '%s' adds no newline, so the file holds just the argument, and each run overwrites
    // the last. The path sits in single quotes and must not contain one.
    writeFile(program, "#!/bin/sh\nprintf '%s' \"$1\" > '" + received.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string name = program.filename().string() + ".desktop";
    const auto applications = std::filesystem::path(g_get_user_data_dir()) / "applications";
    std::filesystem::create_directories(applications);
    writeFile(applications / name, "[Desktop Entry]\nType=Application\nName=" + program.filename().string() +
                                       "\nExec=" + program.string() + " %u\nMimeType=x-scheme-handler/" +
                                       scheme + ";\n");
    std::filesystem::create_directories(g_get_user_config_dir());
    // Rewrites the whole list, so a later call replaces the default set by an earlier one.
    writeFile(std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/" + scheme + "=" + name + "\n");
}

} // namespace orvane::testing
