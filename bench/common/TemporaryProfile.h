#pragma once

#include "models/BrowserWindowState.h"

#include <filesystem>
#include <functional>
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

} // namespace orvane::bench
