#pragma once

#include <string>

namespace orvane {

// One earlier turn of the conversation.
struct AIConversationTurn {
    enum class Role { user, assistant };

    Role role = Role::user;
    std::string text;

    friend bool operator==(const AIConversationTurn&, const AIConversationTurn&) = default;
};

} // namespace orvane
