/*
 * Gives a benchmark a throwaway home and points programs at it in two ways. environment() returns
 * a changed copy of the variables, while ProfileScope changes this process's own and puts the XDG
 * ones back in its destructor. asCurrent wraps a scope round a function, and the two members that
 * fill a profile run the matching free functions through it, so these work on whichever folders
 * the variables name at the time.
 */
#include "common/TemporaryProfile.h"

#include "platform/Preferences.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"

#include <glib.h>

#include <cstdlib>
#include <map>
#include <optional>

extern char** environ;

namespace orvane::bench {

namespace fs = std::filesystem;

namespace {
const char* const xdgVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
// The hosted service, for the test build a benchmark runs: an address on
// this machine that nothing answers, so an account check fails at once and
// nothing leaves the machine.
const char* const cloudVariable = "ORVANE_TEST_CLOUD_BASE_URL";
const char* const unreachableCloud = "http://127.0.0.1:9/api";
} // namespace

Profile::Profile() {
    std::string pattern = (fs::temp_directory_path() / "orvane-bench-XXXXXX").string();
    // g_mkdtemp writes the name over the six X's in place, so pattern holds the real path
    // afterwards.
    if (!g_mkdtemp(pattern.data()))
        std::abort();
    root_ = pattern;
    for (const char* name : xdgVariables)
        fs::create_directories(folder(name));
}

Profile::~Profile() {
    // The error_code overload reports a failed removal there instead of throwing from the
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::vector<std::string> Profile::environment() const {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        // The "=" is part of the match, so a longer name that merely starts the same is kept.
        for (const char* name : xdgVariables)
            replaced = replaced || text.rfind(std::string(name) + "=", 0) == 0;
        replaced = replaced || text.rfind(std::string(cloudVariable) + "=", 0) == 0;
        if (!replaced)
            result.push_back(text);
    }
    for (const char* name : xdgVariables)
        result.push_back(std::string(name) + "=" + folder(name).string());
    result.push_back(std::string(cloudVariable) + "=" + unreachableCloud);
    return result;
}

void Profile::asCurrent(const std::function<void()>& work) const {
    ProfileScope scope(*this);
    work();
}

ProfileScope::ProfileScope(const Profile& profile) {
    for (const char* name : xdgVariables) {
        const char* value = std::getenv(name);
        // nullopt marks a variable that was not set, which the destructor must unset again rather
        // than leave as an empty string.
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        setenv(name, profile.folder(name).c_str(), 1);
    }
    // Read once, on the first call to the service: kept for the process.
    setenv(cloudVariable, unreachableCloud, 0);
}

ProfileScope::~ProfileScope() {
    for (auto& [name, value] : saved_)
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
}

void markOnboardingDoneInCurrentProfile() {
    Preferences::resetStandard();
    auto& preferences = Preferences::standard();
    preferences.setBool("Orvane.InitialOnboarding.Completed", true);
    preferences.setBool("Orvane.InitialOnboarding.TourCompleted", true);
    preferences.setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::resetStandard();
}

bool storeWorkspaceInCurrentProfile(const BrowserWindowState& state) {
    PersistenceService service = PersistenceService::makeSharedService();
    // Declared after the service it is given, the repository is destroyed first.
    SqliteWorkspaceRepository repository(service);
    return repository.saveWorkspace(state).has_value();
}

void Profile::markOnboardingDone() const {
    asCurrent(markOnboardingDoneInCurrentProfile);
}

void Profile::storeWorkspace(const BrowserWindowState& state) const {
    asCurrent([&] {
        // A failed store ends the run, so nothing is measured on a profile without its workspace.
        if (!storeWorkspaceInCurrentProfile(state))
            std::abort();
    });
}

} // namespace orvane::bench
