#include "views/window/ContentViewStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace orvane::ContentViewStyle {

const char* styleSheet() {
    return R"css(
.orvane-window-backdrop { background-color: #e9e7f0; color: #1d1b22; }
.titlebar.orvane-titlebar { min-height: 0; min-width: 0; padding: 0; margin: 0; background: none; box-shadow: none; border: none; }
.orvane-window-backdrop.orvane-private { background-color: #2a2633; color: #f2f0f7; }
.orvane-surface {
  border-radius: 12px;
  background-color: rgba(255, 255, 255, 0.74);
  box-shadow: 0 1px 5px rgba(0, 0, 0, 0.08);
}
.orvane-private .orvane-surface { background-color: rgba(30, 28, 38, 0.74); }
.orvane-surface-bordered { border: 1px solid rgba(0, 0, 0, 0.12); }
.orvane-page-fill { background-color: rgba(255, 255, 255, 0.72); }
.orvane-private .orvane-page-fill { background-color: rgba(30, 28, 38, 0.72); }
.orvane-surface-caption { font-size: 15px; opacity: 0.6; }
.orvane-sidebar { background-color: transparent; }
.orvane-sidebar button.flat { color: inherit; }
.orvane-sidebar.orvane-sidebar-overlaying {
  background-color: #e9e7f0;
  box-shadow: 3px 0 16px rgba(0, 0, 0, 0.22);
}
.orvane-private .orvane-sidebar.orvane-sidebar-overlaying { background-color: #2a2633; }
.orvane-tab-row { padding: 6px 8px; min-height: 20px; border-radius: 8px; transition: background-color 100ms ease-out; }
.orvane-tab-row-selected { background-color: rgba(255, 255, 255, 0.8); font-weight: 500; }
.orvane-loading-pill {
  border-radius: 3px;
  min-height: 6px;
  min-width: 80px;
  background-color: rgba(80, 110, 255, 0.85);
}
.orvane-floating-card, .orvane-assistant-panel {
  background-color: rgba(250, 250, 252, 0.96);
  border-radius: 12px;
  padding: 12px;
  box-shadow: 0 4px 18px rgba(0, 0, 0, 0.18);
}
.orvane-assistant-panel { border-radius: 0; margin: 8px 8px 8px 0; border-radius: 12px; }
.orvane-sign-out-card {
  font-size: 13px;
  font-weight: 600;
  padding: 0 12px;
  min-height: 36px;
  border-radius: 9px;
  background-color: rgba(250, 250, 252, 0.96);
  border: 1px solid alpha(currentColor, 0.15);
  box-shadow: 0 3px 9px rgba(0, 0, 0, 0.18);
}
.orvane-storage-notice {
  font-size: 13px;
  padding: 10px 12px;
  border-radius: 9px;
  color: #1d1b22;
  background-color: rgba(255, 244, 229, 0.98);
  border: 1px solid rgba(196, 110, 0, 0.45);
  box-shadow: 0 3px 9px rgba(0, 0, 0, 0.18);
}
.orvane-storage-notice-title { font-weight: 600; }
.orvane-onboarding-title { font-size: 32px; font-weight: 700; }
.orvane-developer-toolbar { padding: 6px 10px; border-bottom: 1px solid rgba(0, 0, 0, 0.08); }
)css";
}

void install() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display)
        return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(styleSheet());
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace orvane::ContentViewStyle
