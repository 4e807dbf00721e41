#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>

namespace orvane {

// The process's account state. There is no hosted account service yet, so
// the only choice that can be made is to keep browsing on this computer
// without an account; it is recorded so the account step is not offered again.
class UserStore {
public:
    static UserStore& shared();

    bool isWorking() const { return isWorking_; }
    bool isSigningInWithApple() const { return isSigningInWithApple_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // Read from storage each time, so every window sees one value.
    bool hasCompletedAccountChoice() const { return hasStoredAccountDecision(); }

    // Signing in needs the hosted service, which this build does not have.
    static bool canSignInWithApple() { return false; }
    // Records the local-only choice; the browser then works without an account.
    void continueOnThisMac();

    // An account choice is stored (there is no hosted-session token to find yet).
    static bool hasStoredAccountDecision();

    // Emitted after any of the fields above changed.
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    UserStore() = default;

    bool isWorking_ = false;
    bool isSigningInWithApple_ = false;
    std::optional<std::string> errorMessage_;
    sigc::signal<void()> changed_;
};

} // namespace orvane
