#pragma once

#include "services/cloud/AccountKeychain.h"
#include "services/cloud/CloudAPI.h"

#include "support/KeychainWrites.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane::testing {

// Signs in anonymously on the hosted service the endpoints name and stores
// the session's token as the account store would (bounded wait).
inline ::testing::AssertionResult storeAnonymousSession() {
    std::optional<CloudResult<std::string>> token;
    CloudAPI::signInAnonymously([&](CloudResult<std::string> result) { token = std::move(result); });
    if (!runMainLoopUntil([&] { return token.has_value(); }, 20))
        return ::testing::AssertionFailure() << "the anonymous sign-in did not answer";
    if (!*token)
        return ::testing::AssertionFailure() << token->error().description();
    if (!saveSessionToken(**token))
        return ::testing::AssertionFailure() << "the token could not be stored";
    return ::testing::AssertionSuccess();
}

} // namespace orvane::testing
