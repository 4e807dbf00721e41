#include "views/InterfaceStyle.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>
#include <vector>

namespace orvane {

namespace {

// The platform's semantic colours in terms of the GTK theme's colours.
constexpr const char* kLabel = "@theme_fg_color";
constexpr const char* kSecondaryLabel = "alpha(@theme_fg_color, 0.55)";
constexpr const char* kTertiaryLabel = "alpha(@theme_fg_color, 0.3)";
constexpr const char* kQuaternaryLabel = "alpha(@theme_fg_color, 0.12)";
constexpr const char* kSeparator = "@borders";
constexpr const char* kUnderPageBackground = "shade(@theme_bg_color, 0.95)";
constexpr const char* kWindowBackground = "@theme_bg_color";
constexpr const char* kControlBackground = "@theme_base_color";
constexpr const char* kControlAccent = "@theme_selected_bg_color";
constexpr const char* kSystemRed = "@error_color";
constexpr const char* kSystemGray = "#8e8e93";
constexpr const char* kAlternateSelectedText = "@theme_selected_fg_color";

struct Definition {
    const char* name;
    const char* base;
    double opacity;
    double contrastOpacity;
};

const std::vector<Definition>& definitions() {
    static const std::vector<Definition> table{
        {"accent", kControlAccent, 1, 1},
        {"danger", kSystemRed, 1, 1},
        {"systemGray", kSystemGray, 1, 1},
        {"selectedFill", kControlAccent, 0.16, 0.16},
        {"focusRing", kControlAccent, 1, 1},
        {"workspaceBackground", kUnderPageBackground, 1, 1},
        {"sidebarBackground", kWindowBackground, 1, 1},
        {"popoverBackground", kWindowBackground, 1, 1},
        {"surfaceFill", kControlBackground, 1, 1},
        {"decorativeSymbol", kSecondaryLabel, 1, 1},
        {"sidebarText", kLabel, 1, 1},
        {"sidebarTextSecondary", kSecondaryLabel, 1, 1},
        {"sidebarControlFill", kQuaternaryLabel, 0.72, 1},
        {"sidebarControlFillHover", kQuaternaryLabel, 0.96, 1},
        {"sidebarControlFillActive", kControlAccent, 0.16, 0.16},
        {"sidebarControlFillDropTarget", kTertiaryLabel, 0.72, 1},
        {"sidebarControlStroke", kSeparator, 0.8, 1},
        {"sidebarSeparator", kSeparator, 0.75, 1},
        {"popoverBorder", kSeparator, 0.85, 1},
        {"surfaceBorder", kSeparator, 0.9, 1},
        {"feedbackText", kLabel, 1, 1},
        {"feedbackButtonFill", kQuaternaryLabel, 0.72, 1},
        {"feedbackButtonFillHover", kQuaternaryLabel, 0.96, 1},
        {"updateBannerFill", kQuaternaryLabel, 0.92, 1},
        {"updateBannerFillHover", kTertiaryLabel, 0.48, 1},
        {"updateBannerStroke", kSeparator, 1, 1},
        {"spaceSetupPillFill", kTertiaryLabel, 0.4, 0.64},
        {"spaceSetupSecondaryFill", kQuaternaryLabel, 0.42, 1},
        {"spaceSetupInputFill", kQuaternaryLabel, 0.42, 1},
        {"spaceSetupControlStroke", kSeparator, 0.82, 1},
        {"userMessageFill", kControlAccent, 1, 1},
        {"userMessageText", kAlternateSelectedText, 1, 1},
    };
    return table;
}

Glib::RefPtr<Gtk::CssProvider>& provider() {
    static Glib::RefPtr<Gtk::CssProvider> instance;
    return instance;
}

void reload() {
    if (provider())
        provider()->load_from_data(InterfaceStyle::colorDefinitions(InterfaceStyle::increasesContrast()));
}

} // namespace

bool InterfaceStyle::increasesContrast() {
    auto settings = Gtk::Settings::get_default();
    if (!settings)
        return false;
    return settings->property_gtk_theme_name().get_value().find("HighContrast") != Glib::ustring::npos;
}

std::string InterfaceStyle::colorDefinitions(bool increasedContrast) {
    // The sidebar icon takes the stronger label colour with contrast on.
    std::string sheet = std::string("@define-color orvane_sidebarIcon ") +
                        (increasedContrast ? kSecondaryLabel : kTertiaryLabel) + ";\n";
    for (const auto& definition : definitions()) {
        double opacity = increasedContrast ? definition.contrastOpacity : definition.opacity;
        char line[256];
        if (opacity >= 1)
            std::snprintf(line, sizeof line, "@define-color orvane_%s %s;\n", definition.name,
                          definition.base);
        else
            std::snprintf(line, sizeof line, "@define-color orvane_%s alpha(%s, %.2f);\n", definition.name,
                          definition.base, opacity);
        sheet += line;
    }
    return sheet;
}

void InterfaceStyle::install(const Glib::RefPtr<Gdk::Display>& display) {
    if (!display || provider())
        return;
    provider() = Gtk::CssProvider::create();
    reload();
    // Below the application's own sheet, so it can use these names.
    Gtk::StyleContext::add_provider_for_display(display, provider(),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
    if (auto settings = Gtk::Settings::get_for_display(display))
        settings->property_gtk_theme_name().signal_changed().connect(sigc::ptr_fun(&reload));
}

} // namespace orvane
