#pragma once

namespace orvane {

// Asks once per run for the user's leave to let web pages use the desktop's
// passkeys, and only when the program holds the entitlement for it. This
// desktop has neither a passkey manager nor program entitlements, so the
// entitlement is never held and nothing is ever asked.
class BrowserPasskeyAuthorizationService {
public:
    static constexpr const char* entitlement = "com.apple.developer.web-browser.public-key-credential";

    // At every activation of the program.
    void requestAuthorizationIfNeeded();
    bool hasRequestedAuthorization() const { return hasRequestedAuthorization_; }

private:
    bool hasManagedEntitlement() const;

    bool hasRequestedAuthorization_ = false;
};

} // namespace orvane
