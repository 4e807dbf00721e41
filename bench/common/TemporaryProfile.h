#pragma once

#include "models/BrowserWindowState.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::bench {

// A home of its own for one program: the four XDG folders in a temporary
// directory, removed with the profile, and a hosted service out of reach.
class Profile {
public:
    Profile();
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    std::filesystem::path folder(const std::string& variable) const { return root_ / variable; }
    // This process's environment with the profile's folders in place of its own.
    std::vector<std::string> environment() const;
    // Runs `work` with the profile's folders as this process's own.
    void asCurrent(const std::function<void()>& work) const;

    // Onboarding done, as a returning user's profile has it.
    void markOnboardingDone() const;
    // The workspace as the program's own store writes it.
    void storeWorkspace(const BrowserWindowState& state) const;

private:
    std::filesystem::path root_;
};

// The same for the profile of this process's own XDG folders.
void markOnboardingDoneInCurrentProfile();
bool storeWorkspaceInCurrentProfile(const BrowserWindowState& state);

// While it lives, a profile's folders are this process's own; the folders
// from before come back when it goes. A window keeps one for as long as it
// is shown: it makes a Space's website data, history and the like long after
// it was built, and they must land in the profile, never in the real home.
class ProfileScope {
public:
    explicit ProfileScope(const Profile& profile);
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace orvane::bench
