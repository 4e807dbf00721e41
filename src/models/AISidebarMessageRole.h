#pragma once

namespace orvane {

// Who wrote a message of the assistant conversation.
enum class AISidebarMessageRole { user, assistant };

} // namespace orvane
