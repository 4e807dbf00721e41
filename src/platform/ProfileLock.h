#pragma once

#include <filesystem>

namespace orvane {

// One running program a profile: an advisory lock on a file in the profile's
// folder, held while the program runs and given up by the kernel when it ends
// however it ends. The desktop's bus normally sends a second launch to the
// running program; this stops the one that cannot reach it (another bus,
// another display, a home shared between machines) from writing the same
// files beside it.
class ProfileLock {
public:
    explicit ProfileLock(const std::filesystem::path& folder);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    // Another process holds the profile. A folder or file system where no
    // lock can be taken counts as free: the program runs as it did before.
    bool heldElsewhere() const { return heldElsewhere_; }

    static constexpr const char* fileName = "lock";

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

} // namespace orvane
