#pragma once

namespace orvane::views {

// False when the desktop asks for no animations; views then jump to their end state.
bool animationsEnabled();

} // namespace orvane::views
