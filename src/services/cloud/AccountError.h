#pragma once

#include <string>

namespace orvane {

// Why an account operation failed: the error of the account and sign-in code.
class AccountError {
public:
    enum class Kind {
        unauthorized,
        server,
        appleAccountAlreadyLinked,
        invalidResponse,
        keychainUnavailable,
        sessionExpired,
    };

    // The service refused the session (HTTP 401), with its message.
    static AccountError unauthorized(std::string message) { return {Kind::unauthorized, std::move(message)}; }
    // The service refused the call otherwise, with its message.
    static AccountError server(std::string message) { return {Kind::server, std::move(message)}; }
    static AccountError appleAccountAlreadyLinked() { return {Kind::appleAccountAlreadyLinked, {}}; }
    static AccountError invalidResponse() { return {Kind::invalidResponse, {}}; }
    static AccountError keychainUnavailable() { return {Kind::keychainUnavailable, {}}; }
    static AccountError sessionExpired() { return {Kind::sessionExpired, {}}; }

    Kind kind() const { return kind_; }
    // The service's message (unauthorized and server only).
    const std::string& message() const { return message_; }

    // The text the user reads.
    std::string errorDescription() const;
    // The session is gone: the account store drops it.
    bool isAuthenticationFailure() const {
        return kind_ == Kind::unauthorized || kind_ == Kind::sessionExpired;
    }

    friend bool operator==(const AccountError&, const AccountError&) = default;

private:
    AccountError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

} // namespace orvane
