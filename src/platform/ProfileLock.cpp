/*
 * Takes an exclusive flock() on a file in the profile folder without waiting, and keeps the
 * descriptor open while the object lives, since closing it releases the lock.
 */
#include "platform/ProfileLock.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvane {

ProfileLock::ProfileLock(const std::filesystem::path& folder) {
    std::string error;
    if (!Paths::ensureDirectory(folder, &error)) {
        Log::write(Log::Level::warning, "Profile", "Could not make the profile folder: " + error);
        return;
    }
    // The lock belongs to the open file, so without O_CLOEXEC a program started from this one
    // could inherit the descriptor and keep the profile locked afterwards.
    fd_ = ::open((folder / fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        Log::write(Log::Level::warning, "Profile",
                   std::string("Could not open the profile lock: ") + std::strerror(errno));
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return;
    const int reason = errno;
    if (reason == EWOULDBLOCK)
        heldElsewhere_ = true;
    else
        Log::write(Log::Level::warning, "Profile",
                   std::string("Could not lock the profile: ") + std::strerror(reason));
    ::close(fd_);
    fd_ = -1;
}

ProfileLock::~ProfileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace orvane
