#pragma once

namespace orvane {

// The user's rating of an assistant reply.
enum class AISidebarResponseFeedback { positive, negative };

} // namespace orvane
