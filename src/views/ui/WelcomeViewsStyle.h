#pragma once

namespace orvane::views::WelcomeViewsStyle {

// The looks of the welcome page, the "Welcome back" screen and the tour
// bubbles; later calls do nothing.
void install();

} // namespace orvane::views::WelcomeViewsStyle
