/*
 * Keeps the welcome and tour style classes in one CSS string and registers it through
 * InterfaceStyle; a widget takes on a rule by adding its class name.
 */
#include "views/ui/WelcomeViewsStyle.h"

#include "views/InterfaceStyle.h"

#include <gdkmm/display.h>

namespace orvane::views::WelcomeViewsStyle {
namespace {

// The literal has static storage, so the returned pointer stays valid after the call. The @orvane_
// colours are not defined in this sheet, so they must come from another one.
const char* styleSheet() {
    return R"css(
.orvane-welcome-back { background-color: @orvane_surfaceFill; color: @orvane_label; }
.orvane-welcome-page { background-color: alpha(@orvane_surfaceFill, 0.72); color: @orvane_label; }
.orvane-welcome-symbol { color: @orvane_decorativeSymbol; }
.orvane-welcome-back-title { font-size: 25.5pt; font-weight: 600; letter-spacing: -0.6px; }
.orvane-welcome-page-title { font-size: 22.5pt; font-weight: 600; }
.orvane-welcome-lead { font-size: 15pt; color: @orvane_secondaryLabel; }
.orvane-welcome-feature { padding: 12px; border-radius: 10px; background-color: alpha(@orvane_label, 0.05); }
.orvane-welcome-headline { font-size: 9.75pt; font-weight: 700; }
.orvane-welcome-callout { font-size: 9pt; color: @orvane_secondaryLabel; }
.orvane-tour-shortcut { font-size: 9pt; font-weight: 600; color: @orvane_secondaryLabel; }
)css";
}

} // namespace

void install() {
    InterfaceStyle::addStyleSheetOnce(styleSheet());
}

} // namespace orvane::views::WelcomeViewsStyle
