/*
 * Holds the look of the window's widgets as one CSS text and hands it to InterfaceStyle to be put
 * in force. install() fetches the text from styleSheet() and passes it on, and neither keeps any
 * state. Each selector names at least one CSS class, so a widget takes on a look by carrying that
 * class, and a class renamed here must be renamed wherever it is added to a widget. Most colours
 * are @orvane_ names that this sheet uses but does not define, so the same rules follow whatever
 * palette defines them.
 */
#include "views/window/ContentViewStyle.h"

#include "views/InterfaceStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace orvane::views::ContentViewStyle {

// The result points at a string literal, which lives as long as the program: callers must not free
// it, and each call gives the same text. Everything between the css( and )css marks reaches GTK's
// CSS parser, so a note inside must be a CSS comment, not a C++ one. The custom mark lets the text
// hold parentheses and quotes freely, as in rgba(0, 0, 0, 0.08). Font sizes in pt follow the font
// resolution while px lengths do not: at 96 dpi, 12.75pt comes to 17 px and 9.75pt to 13 px.
const char* styleSheet() {
    // Between rules of equal weight the later one wins, so the order counts. The palette row's
    // :hover and -selected rules weigh the same, and -selected comes second so that a hovered
    // selected row keeps its accent fill. Two classes outweigh one:
    // .orvane-surface.orvane-content-card drops the radius and shadow that .orvane-surface sets.
    // The tab switcher's outline is an inset shadow, so growing from 1px to 2px on selection moves
    // no content, as a wider border would. The dim-label rules set opacity to 1 so that the
    // secondary colour is not faded a second time by a theme.
    return R"css(
.orvane-window-backdrop { color: @orvane_label; }
.titlebar.orvane-titlebar { min-height: 0; min-width: 0; padding: 0; margin: 0; background: none; box-shadow: none; border: none; }
.orvane-surface {
  border-radius: 12px;
  box-shadow: 0 1px 5px rgba(0, 0, 0, 0.08);
  color: @orvane_label;
}
.orvane-surface.orvane-content-card { border-radius: 0; box-shadow: none; }
.orvane-surface-bordered { border: 1px solid @orvane_surfaceBorder; }
.orvane-surface-caption { font-size: 15px; color: @orvane_secondaryLabel; }
.history-view { background-color: @orvane_surfaceFill; }
.history-view scrolledwindow, .history-view columnview, .history-view columnview > listview,
.history-view columnview > header { background-color: transparent; color: @orvane_label; }
.history-view columnview > listview > row:selected { background-color: alpha(@orvane_accent, 0.25); color: @orvane_label; }
.history-view columnview > listview > row > cell { padding: 8px 6px; border: none; }
.history-view columnview .dim-label, .history-view .dim-label { color: @orvane_secondaryLabel; opacity: 1; }
.privacy-report-accent { color: @orvane_accent; }
label.privacy-report-count { padding: 2px 7px; border-radius: 9999px; background-color: @orvane_quaternaryLabel; }
.orvane-sidebar { background-color: transparent; }
.orvane-sidebar button.flat { color: inherit; }
.orvane-sidebar-layout.orvane-sidebar-overlaying {
  background-color: @orvane_workspaceBackground;
  box-shadow: 3px 0 16px rgba(0, 0, 0, 0.22);
}
.orvane-loading-pill {
  border-radius: 3px;
  min-height: 6px;
  min-width: 80px;
  background-color: alpha(@orvane_accent, 0.85);
}
.orvane-floating-card {
  background-color: @orvane_popoverBackground;
  color: @orvane_label;
  border-radius: 12px;
  padding: 12px;
  border: 1px solid @orvane_popoverBorder;
  box-shadow: 0 4px 18px rgba(0, 0, 0, 0.18);
}
.orvane-palette-backdrop { background-color: @orvane_paletteBackdrop; }
.orvane-palette-card {
  background-color: @orvane_popoverBackground;
  color: @orvane_label;
  border-radius: 12px;
  border: 1px solid @orvane_popoverBorder;
  box-shadow: 0 24px 46px rgba(0, 0, 0, 0.24);
}
.orvane-palette-divider { min-height: 1px; background-color: @orvane_popoverBorder; }
.orvane-palette-field { font-size: 12.75pt; font-weight: 500; }
text.orvane-palette-field { caret-color: @orvane_accent; }
.orvane-palette-chip { font-size: 10.5pt; font-weight: 700; color: white; padding: 6px 11px; border-radius: 9999px; }
.orvane-palette-completion { color: @orvane_label; background-color: alpha(@orvane_accent, 0.3); border-radius: 3px; }
.orvane-palette-hint { font-size: 10.5pt; font-weight: 600; color: @orvane_secondaryLabel; }
.orvane-palette-keycap {
  font-size: 10.5pt; font-weight: 700; color: @orvane_secondaryLabel;
  padding: 5px 8px; border-radius: 5px; background-color: alpha(@orvane_label, 0.08);
}
/* No theme border: it made each row two pixels higher than the card leaves room for. */
button.orvane-palette-row { min-height: 46px; padding: 0 12px; border: none; border-radius: 6px; font-size: 10.125pt; font-weight: 600; }
button.orvane-palette-row:hover { background-color: alpha(@orvane_label, 0.1); }
button.orvane-palette-row.orvane-palette-row-selected { background-color: @orvane_accent; color: @orvane_userMessageText; }
button.orvane-palette-row.orvane-palette-row-selected-chip { color: white; }
.orvane-palette-row-detail { color: @orvane_secondaryLabel; }
.orvane-palette-row-selected .orvane-palette-row-detail,
.orvane-palette-row-selected-chip .orvane-palette-row-detail { color: inherit; }
.orvane-palette-icon { border-radius: 5px; }
/* White only under a favicon (-light): a bare symbol keeps the card's ground. */
.orvane-palette-icon-circle { border-radius: 9999px; }
.orvane-palette-icon-light { background-color: white; }
.orvane-palette-icon-symbol { color: @orvane_secondaryLabel; }
.orvane-palette-icon-emoji { font-size: 16px; }
.orvane-palette-row-selected .orvane-palette-icon-selected { color: alpha(@orvane_userMessageText, 0.72); }
.orvane-palette-row-selected-chip .orvane-palette-icon-selected { color: rgba(255, 255, 255, 0.72); }
.orvane-tab-switcher-panel {
  border-radius: 18px;
  background-color: alpha(@orvane_popoverBackground, 0.88);
  box-shadow: inset 0 0 0 1px @orvane_popoverBorder, 0 14px 26px rgba(0, 0, 0, 0.24);
}
.orvane-tab-switcher-card-fill {
  border-radius: 12px;
  background-color: alpha(@orvane_surfaceFill, 0.72);
  transition: background-color 120ms ease-out;
}
.orvane-tab-switcher-card-border {
  border-radius: 12px;
  box-shadow: inset 0 0 0 1px alpha(@orvane_surfaceBorder, 0.72);
  transition: box-shadow 120ms ease-out;
}
.orvane-tab-switcher-card-selected .orvane-tab-switcher-card-fill { background-color: alpha(@orvane_accent, 0.2); }
.orvane-tab-switcher-card-selected .orvane-tab-switcher-card-border { box-shadow: inset 0 0 0 2px alpha(@orvane_accent, 0.92); }
.orvane-tab-switcher-preview { border-radius: 8px; }
.orvane-tab-switcher-preview-border { border-radius: 8px; box-shadow: inset 0 0 0 1px @orvane_surfaceBorder; }
.orvane-tab-switcher-fallback { background-image: linear-gradient(to bottom right, @orvane_surfaceFill, @orvane_popoverBackground); }
.orvane-tab-switcher-title { font-size: 8.25pt; font-weight: 600; color: @orvane_label; }
.orvane-tab-switcher-fallback-title { font-size: 7.5pt; font-weight: 600; color: @orvane_label; }
.orvane-tab-switcher-favicon { border-radius: 3px; }
.orvane-tab-switcher-symbol { color: @orvane_secondaryLabel; }
.orvane-sign-out-card {
  font-size: 9.75pt;
  font-weight: 600;
  padding: 0 12px;
  min-height: 36px;
  border-radius: 9px;
  background-color: @orvane_popoverBackground;
  color: @orvane_label;
  border: 1px solid @orvane_popoverBorder;
  box-shadow: 0 3px 9px rgba(0, 0, 0, 0.18);
}
.orvane-storage-notice {
  font-size: 9.75pt;
  padding: 10px 12px;
  border-radius: 9px;
  color: #1d1b22;
  background-color: rgba(255, 244, 229, 0.98);
  border: 1px solid rgba(196, 110, 0, 0.45);
  box-shadow: 0 3px 9px rgba(0, 0, 0, 0.18);
}
.orvane-storage-notice-title { font-weight: 600; }
.orvane-onboarding-title { font-size: 24pt; font-weight: 700; }
.orvane-developer-toolbar, .toolbar.orvane-developer-toolbar {
  padding: 6px 10px; background-color: @orvane_popoverBackground; border-bottom: 1px solid @orvane_sidebarSeparator;
}
.orvane-find-bar {
  padding: 4px 6px 4px 10px;
  border-radius: 10px;
  background-color: @orvane_popoverBackground;
  color: @orvane_label;
  border: 1px solid @orvane_popoverBorder;
  box-shadow: 0 4px 12px rgba(0, 0, 0, 0.14);
}
.orvane-find-bar button { min-width: 24px; min-height: 24px; padding: 0; border-radius: 6px; }
.orvane-split-pill {
  border-radius: 9999px;
  padding: 0 4px;
  background-color: alpha(@orvane_popoverBackground, 0.92);
  color: @orvane_label;
  border: 1px solid @orvane_popoverBorder;
  box-shadow: 0 2px 6px rgba(0, 0, 0, 0.14);
}
.orvane-split-pill button { min-width: 0; min-height: 0; padding: 0; border-radius: 9999px; }
.orvane-split-pane { border-radius: 12px; background-color: alpha(@orvane_surfaceFill, 0.72); border: 1px solid @orvane_surfaceBorder; }
.orvane-split-pane.fullscreen { border-radius: 0; border-width: 0; }
.orvane-private-explainer {
  border-radius: 16px;
  background-color: @orvane_surfaceFill;
  color: @orvane_label;
  border: 1px solid @orvane_surfaceBorder;
}
.orvane-developer-menu { padding: 6px; }
.orvane-developer-menu checkbutton { padding: 3px 6px; border-radius: 6px; }
.orvane-developer-menu checkbutton:hover { background-color: @orvane_quaternaryLabel; }
.orvane-developer-menu button.flat { padding: 3px 6px; }
)css";
}

// Widgets may be given their classes before or after this runs, because GTK matches styles again
// when a sheet is added or a widget's classes change. The storage notice fixes its text and its
// ground together, dark #1d1b22 on a pale orange, so it stays legible under a dark palette. A new
// rule that fixes only one of the two would depend on the palette for its contrast.
void install() {
    InterfaceStyle::addStyleSheetOnce(styleSheet());
}

} // namespace orvane::views::ContentViewStyle
