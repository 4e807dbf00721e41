#include "views/InterfaceStyle.h"

#include "platform/BundledResources.h"
#include "platform/GObjectRef.h"
#include "platform/Log.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orvane::views {

namespace {

// The platform's semantic colours, one set per scheme.
enum class Base {
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    separator,
    underPageBackground,
    windowBackground,
    controlBackground,
    controlAccent,
    selectedFill,
    systemRed,
    systemGray,
    alternateSelectedText,
    shadow,
};

struct Rgba {
    int red, green, blue;
    double alpha;
};

Rgba base(ColorScheme scheme, Base which) {
    const bool dark = scheme == ColorScheme::dark;
    const Rgba label = dark ? Rgba{242, 240, 247, 1} : Rgba{29, 27, 34, 1};
    auto faded = [&](double alpha) { return Rgba{label.red, label.green, label.blue, alpha}; };
    switch (which) {
    case Base::label:
        return label;
    // Stronger than the platform's greys so secondary text stays legible on the
    // tinted backdrop.
    case Base::secondaryLabel:
        return faded(dark ? 0.70 : 0.68);
    case Base::tertiaryLabel:
        return faded(dark ? 0.40 : 0.36);
    case Base::quaternaryLabel:
        return faded(dark ? 0.12 : 0.10);
    case Base::separator:
        return dark ? Rgba{255, 255, 255, 0.14} : Rgba{0, 0, 0, 0.14};
    case Base::underPageBackground:
        return dark ? Rgba{36, 33, 42, 1} : Rgba{233, 231, 240, 1};
    case Base::windowBackground:
        return dark ? Rgba{46, 43, 53, 1} : Rgba{246, 245, 250, 1};
    case Base::controlBackground:
        return dark ? Rgba{27, 25, 32, 1} : Rgba{255, 255, 255, 1};
    case Base::controlAccent:
        return dark ? Rgba{120, 174, 237, 1} : Rgba{28, 113, 216, 1};
    case Base::selectedFill:
        return dark ? Rgba{120, 174, 237, 0.24} : Rgba{28, 113, 216, 0.16};
    case Base::systemRed:
        return dark ? Rgba{255, 123, 99, 1} : Rgba{192, 28, 40, 1};
    case Base::systemGray:
        return Rgba{142, 142, 147, 1};
    case Base::alternateSelectedText:
        return dark ? Rgba{16, 24, 38, 1} : Rgba{255, 255, 255, 1};
    case Base::shadow:
        return Rgba{0, 0, 0, 1};
    }
    return label;

} // namespace orvane::views

struct Definition {
    const char* name;
    Base base;
    double opacity;
    double contrastOpacity;
    // In the dark scheme, when it differs there.
    double darkOpacity = -1;
};

const std::vector<Definition>& definitions() {
    static const std::vector<Definition> table{
        {"label", Base::label, 1, 1},
        {"secondaryLabel", Base::secondaryLabel, 1, 1},
        {"tertiaryLabel", Base::tertiaryLabel, 1, 1},
        {"quaternaryLabel", Base::quaternaryLabel, 1, 1},
        {"separator", Base::separator, 1, 1},
        {"accent", Base::controlAccent, 1, 1},
        {"danger", Base::systemRed, 1, 1},
        {"systemGray", Base::systemGray, 1, 1},
        {"selectedFill", Base::selectedFill, 1, 1.6},
        {"focusRing", Base::controlAccent, 1, 1},
        {"workspaceBackground", Base::underPageBackground, 1, 1},
        {"sidebarBackground", Base::underPageBackground, 1, 1},
        {"popoverBackground", Base::windowBackground, 1, 1},
        {"surfaceFill", Base::controlBackground, 1, 1},
        {"decorativeSymbol", Base::secondaryLabel, 1, 1},
        {"sidebarText", Base::label, 1, 1},
        {"sidebarTextSecondary", Base::secondaryLabel, 1, 1},
        {"sidebarControlFill", Base::quaternaryLabel, 0.72, 1},
        {"sidebarControlFillHover", Base::quaternaryLabel, 0.96, 1.4},
        {"sidebarControlFillActive", Base::selectedFill, 1, 1.6},
        {"sidebarControlFillDropTarget", Base::tertiaryLabel, 0.72, 1},
        {"sidebarControlStroke", Base::separator, 0.8, 1},
        {"sidebarSeparator", Base::separator, 0.75, 1},
        {"popoverBorder", Base::separator, 0.85, 1},
        {"surfaceBorder", Base::separator, 0.9, 1},
        {"feedbackText", Base::label, 1, 1},
        {"feedbackButtonFill", Base::quaternaryLabel, 0.72, 1},
        {"feedbackButtonFillHover", Base::quaternaryLabel, 0.96, 1},
        {"updateBannerFill", Base::quaternaryLabel, 0.92, 1},
        {"updateBannerFillHover", Base::tertiaryLabel, 0.48, 1},
        {"updateBannerStroke", Base::separator, 1, 1},
        {"spaceSetupPillFill", Base::tertiaryLabel, 0.4, 0.64},
        {"spaceSetupSecondaryFill", Base::quaternaryLabel, 0.42, 1},
        {"spaceSetupInputFill", Base::quaternaryLabel, 0.42, 1},
        {"spaceSetupControlStroke", Base::separator, 0.82, 1},
        {"userMessageFill", Base::controlAccent, 1, 1},
        {"userMessageText", Base::alternateSelectedText, 1, 1},
        {"paletteBackdrop", Base::shadow, 0.06, 0.06, 0.12},
    };
    return table;
}

std::string cssColor(Rgba c) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d, %d, %d, %.3f)", c.red, c.green, c.blue,
                  std::min(1.0, c.alpha));
    return text;
}

Rgba resolved(ColorScheme scheme, const Definition& definition, bool increasedContrast) {
    Rgba c = base(scheme, definition.base);
    if (scheme == ColorScheme::dark && definition.darkOpacity >= 0)
        c.alpha *= definition.darkOpacity;
    else
        c.alpha *= increasedContrast ? definition.contrastOpacity : definition.opacity;
    return c;
}

// The look of the toolkit's own widgets inside a window, in the window's
// colours instead of the theme's.
constexpr const char* kWidgetSheet = R"css(
label, image { color: inherit; }
button { color: @orvane_label; }
button:disabled, button:disabled label { color: @orvane_tertiaryLabel; }
button:not(.flat):not(.suggested-action):not(.destructive-action) {
  background-image: none; background-color: @orvane_sidebarControlFill; border-color: @orvane_sidebarControlStroke;
  box-shadow: none;
}
button:not(.flat):not(.suggested-action):not(.destructive-action):hover { background-color: @orvane_sidebarControlFillHover; }
button.flat:hover, menubutton > button.flat:hover { background-color: @orvane_quaternaryLabel; }
button.flat:active, button.flat:checked { background-color: @orvane_sidebarControlFillHover; }
button.suggested-action { background-image: none; background-color: @orvane_accent; color: @orvane_userMessageText; }
button.suggested-action:disabled {
  background-color: @orvane_sidebarControlFillHover; border-color: @orvane_sidebarControlStroke; box-shadow: none;
}
button.suggested-action:disabled, button.suggested-action:disabled label { color: @orvane_secondaryLabel; }
button.destructive-action { background-image: none; background-color: @orvane_danger; color: @orvane_userMessageText; }
button.destructive-action:hover { background-color: shade(@orvane_danger, 1.08); }
entry, text { color: @orvane_label; caret-color: @orvane_label; }
entry { background-color: @orvane_sidebarControlFill; border-color: @orvane_sidebarControlStroke; }
entry.flat, entry.flat:focus-within { background-color: transparent; border-color: transparent; box-shadow: none; }
entry > text > placeholder, text > placeholder { color: @orvane_secondaryLabel; }
text selection, label selection { background-color: alpha(@orvane_accent, 0.3); color: @orvane_label; }
popover > contents { background-color: @orvane_popoverBackground; color: @orvane_label; border-color: @orvane_popoverBorder; }
popover > arrow { background-color: @orvane_popoverBackground; border-color: @orvane_popoverBorder; }
popover modelbutton, popover checkbutton, popover button.flat { color: @orvane_label; }
popover modelbutton:hover, popover modelbutton:selected { background-color: @orvane_quaternaryLabel; color: @orvane_label; }
popover modelbutton:selected:active { background-color: @orvane_sidebarControlFillHover; }
popover modelbutton:disabled { color: @orvane_tertiaryLabel; }
popover listview, popover list { background-color: transparent; color: @orvane_label; }
popover listview > row:hover, popover listview > row:selected { background-color: @orvane_quaternaryLabel; color: @orvane_label; }
separator { background-color: @orvane_separator; }
checkbutton { color: @orvane_label; }
check, radio { background-image: none; background-color: @orvane_surfaceFill; border-color: @orvane_tertiaryLabel; color: @orvane_userMessageText; }
check:checked, radio:checked { background-color: @orvane_accent; border-color: @orvane_accent; }
switch { background-color: @orvane_tertiaryLabel; border-color: @orvane_sidebarControlStroke; }
switch:checked { background-color: @orvane_accent; }
switch > slider { background-image: none; background-color: @orvane_surfaceFill; border-color: @orvane_sidebarControlStroke; }
scrollbar { background: none; border: none; }
scrollbar slider { background-color: @orvane_tertiaryLabel; }
.dim-label { color: @orvane_secondaryLabel; opacity: 1; }
.card { background-color: @orvane_surfaceFill; color: @orvane_label; border-color: @orvane_surfaceBorder; }
.dialog-vbox { background-color: @orvane_popoverBackground; color: @orvane_label; }
)css";

std::vector<Glib::RefPtr<Gtk::CssProvider>>& sheets() {
    static std::vector<Glib::RefPtr<Gtk::CssProvider>> providers;
    return providers;
}

Glib::RefPtr<Gtk::CssProvider>& colorProvider() {
    static Glib::RefPtr<Gtk::CssProvider> instance;
    return instance;
}

std::string rootRules() {
    std::string sheet;
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        std::string prefix = std::string("@orvane_") + (scheme == ColorScheme::dark ? "dark_" : "light_");
        const std::string cls = InterfaceStyle::schemeClass(scheme);
        sheet += "." + cls + " { color: " + prefix + "label; }\n";
        sheet += "window." + cls + ".background { background-color: " + prefix + "workspaceBackground; }\n";
        // Beside a backdrop that covers the content only, the menu bar takes
        // the window's background itself.
        sheet += "window." + cls + "." + InterfaceStyle::backdropWindowClass +
                 " > menubar { background-color: " + prefix + "workspaceBackground; }\n";
        // A title bar GTK draws itself (every window's on Wayland: a header
        // bar, or a message dialog's box with its title) in the window's
        // scheme: the theme's is dark while pages are asked for dark, under a
        // title in the window's own text colour.
        sheet += "window." + cls + " > .titlebar:not(.flat) { background: " + prefix +
                 "workspaceBackground; color: " + prefix + "label; border-color: " + prefix +
                 "separator; box-shadow: none; }\n";
        // The window's outline in its own scheme, not the theme's.
        sheet += "window." + cls + ".csd { box-shadow: 0 3px 9px 1px rgba(0, 0, 0, 0.5), 0 0 0 1px " +
                 (scheme == ColorScheme::dark ? "rgba(0, 0, 0, 0.75)" : "rgba(0, 0, 0, 0.23)") + "; }\n";
    }
    // A window whose content draws its own opaque backdrop: its background
    // would be filled under each frame of a page for nothing.
    sheet +=
        "window." + std::string(InterfaceStyle::backdropWindowClass) + ".background { background: none; }\n";
    return sheet;
}

void reloadColors() {
    if (!colorProvider())
        return;
    bool contrast = InterfaceStyle::increasesContrast();
    colorProvider()->load_from_data(InterfaceStyle::colorDefinitions(ColorScheme::light, contrast, "light") +
                                    InterfaceStyle::colorDefinitions(ColorScheme::dark, contrast, "dark") +
                                    rootRules());
}

Glib::RefPtr<Gtk::CssProvider> makeProvider() {
    auto provider = Gtk::CssProvider::create();
    provider->signal_parsing_error().connect(
        [](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
            g_warning("Orvane style sheet, line %lu: %s",
                      static_cast<unsigned long>(section ? section->get_start_location().get_lines() + 1 : 0),
                      error.what());
        });
    return provider;
}

void addScoped(const Glib::RefPtr<Gdk::Display>& display, const std::string& sheet, int priority) {
    auto provider = makeProvider();
    provider->load_from_data(InterfaceStyle::scopedStyleSheet(sheet));
    Gtk::StyleContext::add_provider_for_display(display, provider, priority);
    sheets().push_back(provider);
}

// Without a compositor the display shows a popover's transparent pixels as
// black: its shadow's margin, its rounded corners, the sides of its arrow and
// its translucent border. There popovers are drawn square, without shadow or
// arrow, their border as it looks over their own background. The shape holds
// for every popover, those of GTK's own choosers too, which have no scheme:
// their border is drawn over their background; the program's take the
// scheme's border colour.
constexpr const char* kOpaquePopoverShapeSheet =
    "popover.background > contents, popover.background > arrow { box-shadow: none;"
    " background-clip: border-box; }\n"
    "popover.background > contents { border-radius: 0; }\n";
constexpr const char* kOpaquePopoverBorderSheet =
    "popover.background > contents { border-color: mix(@orvane_popoverBackground, @orvane_label, 0.12); }\n";

Glib::RefPtr<Gtk::CssProvider>& opaquePopoverProvider() {
    static Glib::RefPtr<Gtk::CssProvider> provider;
    return provider;
}

void followCompositing(GdkDisplay* display) {
    auto wrapped = Glib::wrap(display, true);
    auto& provider = opaquePopoverProvider();
    if (!provider) {
        provider = makeProvider();
        provider->load_from_data(std::string(kOpaquePopoverShapeSheet) +
                                 InterfaceStyle::scopedStyleSheet(kOpaquePopoverBorderSheet));
    }
    // Above the program's own sheets, which round and shadow some popovers.
    Gtk::StyleContext::remove_provider_for_display(wrapped, provider);
    if (!gdk_display_is_composited(display))
        Gtk::StyleContext::add_provider_for_display(wrapped, provider,
                                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// Every popover, GTK's own among them, before it is first placed.
gboolean dropArrowWithoutCompositor(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (GTK_IS_POPOVER(widget) && !gdk_display_is_composited(gtk_widget_get_display(widget)))
        gtk_popover_set_has_arrow(GTK_POPOVER(widget), FALSE);
    return TRUE;
}

// CSS's own white space, never Unicode's: the style sheets are ASCII.
std::string withoutAsciiSpaceAtEnds(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Windows that choose their scheme themselves (the browser and Settings
// windows) carry this mark; dialogs and other windows of the program take
// the scheme of the window they belong to.
constexpr const char* kOwnsSchemeKey = "orvane-owns-scheme";

// GTK's own choosers draw their lists in the theme's colours, which the
// scheme's text colours would leave illegible.
bool drawsInThemeColours(GtkWindow* window) {
    for (const char* name : {"GtkFileChooserDialog", "GtkColorChooserDialog", "GtkFontChooserDialog",
                             "GtkAppChooserDialog", "GtkPrintUnixDialog", "GtkPageSetupUnixDialog"}) {
        const GType type = g_type_from_name(name);
        if (type && G_TYPE_CHECK_INSTANCE_TYPE(window, type))
            return true;
    }
    return false;
}

// Gives `widget` the class of `scheme`; whether it changed.
bool setSchemeClass(GtkWidget* widget, ColorScheme scheme) {
    const char* wanted = InterfaceStyle::schemeClass(scheme);
    const char* other =
        InterfaceStyle::schemeClass(scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark);
    if (gtk_widget_has_css_class(widget, wanted) && !gtk_widget_has_css_class(widget, other))
        return false;
    gtk_widget_remove_css_class(widget, other);
    gtk_widget_add_css_class(widget, wanted);
    return true;
}

std::optional<ColorScheme> schemeClassOf(GtkWidget* widget) {
    if (gtk_widget_has_css_class(widget, InterfaceStyle::schemeClass(ColorScheme::dark)))
        return ColorScheme::dark;
    if (gtk_widget_has_css_class(widget, InterfaceStyle::schemeClass(ColorScheme::light)))
        return ColorScheme::light;
    return std::nullopt;
}

void followParent(GtkWindow* window);

// The windows transient for `parent` take its scheme again.
void updateFollowers(GtkWindow* parent) {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
        auto window = adoptGObject(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
        if (window && gtk_window_get_transient_for(window.get()) == parent)
            followParent(window.get());
    }
}

void followParent(GtkWindow* window) {
    if (g_object_get_data(G_OBJECT(window), kOwnsSchemeKey) || drawsInThemeColours(window))
        return;
    GtkWindow* parent = gtk_window_get_transient_for(window);
    auto scheme = parent ? schemeClassOf(GTK_WIDGET(parent)) : std::nullopt;
    if (scheme && setSchemeClass(GTK_WIDGET(window), *scheme))
        updateFollowers(window);
}

void followNewToplevels(GListModel* toplevels, guint position, guint, guint added, gpointer) {
    for (guint i = position; i < position + added; ++i) {
        auto window = adoptGObject(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
        if (!window)
            continue;
        // A dialog is given its parent after it is made.
        g_signal_connect(window.get(), "notify::transient-for",
                         G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer) { followParent(w); }), nullptr);
        followParent(window.get());
    }
}

} // namespace

namespace {

bool readContrast(GtkSettings* settings) {
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    const bool high = theme && std::strstr(theme, "HighContrast");
    g_free(theme);
    return high;
}

} // namespace

bool InterfaceStyle::increasesContrast() {
    // Asked for colours at every frame: the setting is read when it changes.
    static GtkSettings* followed = nullptr;
    static bool high = false;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    if (settings != followed) {
        followed = settings;
        high = readContrast(settings);
        // The one follower of the theme: the colours reload from the new
        // contrast, so it is read first.
        g_signal_connect(settings, "notify::gtk-theme-name",
                         G_CALLBACK(+[](GtkSettings* changed, GParamSpec*, gpointer) {
                             if (changed != followed)
                                 return;
                             high = readContrast(changed);
                             reloadColors();
                         }),
                         nullptr);
    }
    return high;
}

const char* InterfaceStyle::schemeClass(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "orvane-dark" : "orvane-light";
}

std::string InterfaceStyle::colorDefinitions(ColorScheme scheme, bool increasedContrast,
                                             const std::string& prefix) {
    const std::string namePrefix = prefix.empty() ? "orvane_" : "orvane_" + prefix + "_";
    // The sidebar icon takes the stronger label colour with contrast on.
    std::string sheet =
        "@define-color " + namePrefix + "sidebarIcon " +
        cssColor(base(scheme, increasedContrast ? Base::secondaryLabel : Base::tertiaryLabel)) + ";\n";
    for (const auto& definition : definitions())
        sheet += "@define-color " + namePrefix + definition.name + " " +
                 cssColor(resolved(scheme, definition, increasedContrast)) + ";\n";
    return sheet;
}

Gdk::RGBA InterfaceStyle::color(ColorScheme scheme, const std::string& name) {
    for (const auto& definition : definitions())
        if (name == definition.name) {
            Rgba c = resolved(scheme, definition, increasesContrast());
            Gdk::RGBA rgba;
            rgba.set_rgba(c.red / 255.0, c.green / 255.0, c.blue / 255.0, std::min(1.0, c.alpha));
            return rgba;
        }
    g_warning("No interface colour named %s", name.c_str());
    return Gdk::RGBA("black");
}

std::string InterfaceStyle::scopedStyleSheet(const std::string& sheet) {
    // Comments out first: they may hold braces and commas.
    std::string text;
    for (std::size_t at = 0; at < sheet.size();) {
        auto open = sheet.find("/*", at);
        text += sheet.substr(at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos)
            break;
        auto close = sheet.find("*/", open + 2);
        at = close == std::string::npos ? sheet.size() : close + 2;
    }
    std::string scoped;
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string scope = std::string(".") + schemeClass(scheme) + " ";
        const std::string names =
            std::string("@orvane_") + (scheme == ColorScheme::dark ? "dark_" : "light_");
        for (std::size_t at = 0;;) {
            auto open = text.find('{', at);
            if (open == std::string::npos)
                break;
            auto close = text.find('}', open);
            if (close == std::string::npos)
                break;
            std::string selectors = text.substr(at, open - at);
            // Keyframes name no colours and nest braces: copied once, as they are.
            if (withoutAsciiSpaceAtEnds(selectors).rfind("@keyframes", 0) == 0) {
                std::size_t end = open;
                for (int depth = 0; end < text.size(); ++end) {
                    depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
                    if (depth == 0)
                        break;
                }
                if (end == text.size())
                    break;
                if (scheme == ColorScheme::light)
                    scoped += withoutAsciiSpaceAtEnds(text.substr(at, end + 1 - at)) + "\n";
                at = end + 1;
                continue;
            }
            std::string rule;
            for (std::size_t from = 0; from <= selectors.size();) {
                auto comma = selectors.find(',', from);
                auto selector = withoutAsciiSpaceAtEnds(
                    selectors.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                if (!selector.empty())
                    rule += (rule.empty() ? "" : ", ") + scope + selector;
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            if (!rule.empty())
                scoped += rule + " {" +
                          replaceAll(text.substr(open + 1, close - open - 1), "@orvane_", names) + "}\n";
            at = close + 1;
        }
    }
    return scoped;
}

void InterfaceStyle::install(const Glib::RefPtr<Gdk::Display>& display) {
    if (!display || colorProvider())
        return;
    colorProvider() = makeProvider();
    // Reading the contrast for them follows the theme from then on.
    reloadColors();
    // Below the application's own sheets, so they can use these names and override the widget look.
    Gtk::StyleContext::add_provider_for_display(display, colorProvider(),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 2);
    addScoped(display, kWidgetSheet, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
    followCompositing(display->gobj());
    g_signal_connect(display->gobj(), "notify::composited",
                     G_CALLBACK(+[](GdkDisplay* d, GParamSpec*, gpointer) { followCompositing(d); }),
                     nullptr);
    // The signal exists once the class does.
    g_type_class_unref(g_type_class_ref(GTK_TYPE_POPOVER));
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, dropArrowWithoutCompositor,
                               nullptr, nullptr);
    GListModel* toplevels = gtk_window_get_toplevels();
    g_signal_connect(toplevels, "items-changed", G_CALLBACK(followNewToplevels), nullptr);
    followNewToplevels(toplevels, 0, 0, g_list_model_get_n_items(toplevels), nullptr);
}

void InterfaceStyle::addStyleSheet(const Glib::RefPtr<Gdk::Display>& display, const std::string& sheet) {
    if (!display)
        return;
    install(display);
    addScoped(display, sheet, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void InterfaceStyle::addStyleSheetResource(const Glib::RefPtr<Gdk::Display>& display,
                                           const std::string& path) {
    std::string failure;
    const auto sheet = bundledResourceText(path, &failure);
    if (!sheet) {
        Log::write(Log::Level::error, "Style", "Could not load the style sheet " + path + ": " + failure);
        return;
    }
    addStyleSheet(display, *sheet);
}

namespace {

// Whether the default display is there and has not had this sheet yet.
Glib::RefPtr<Gdk::Display> displayNeeding(const std::string& key) {
    static std::set<std::pair<GdkDisplay*, std::string>> added;
    auto display = Gdk::Display::get_default();
    if (!display || !added.emplace(display->gobj(), key).second)
        return {};
    return display;
}

} // namespace

void InterfaceStyle::addStyleSheetOnce(const std::string& sheet) {
    if (auto display = displayNeeding(sheet))
        addStyleSheet(display, sheet);
}

void InterfaceStyle::addStyleSheetResourceOnce(const std::string& path) {
    if (auto display = displayNeeding("resource:" + path))
        addStyleSheetResource(display, path);
}

void InterfaceStyle::followScheme(Gtk::Widget& surface, const Gtk::Widget& source) {
    setSchemeClass(surface.gobj(), schemeOf(source));
}

namespace {

// The root asked of GTK itself: a window being torn down has lost its C++
// object before its widgets, and gtkmm's get_root() would wrap it anew.
GtkWidget* rootOf(const Gtk::Widget& widget) {
    return GTK_WIDGET(gtk_widget_get_root(const_cast<GtkWidget*>(widget.gobj())));
}

} // namespace

ColorScheme InterfaceStyle::schemeOf(const Gtk::Widget& widget) {
    GtkWidget* root = rootOf(widget);
    return root && gtk_widget_has_css_class(root, schemeClass(ColorScheme::dark)) ? ColorScheme::dark
                                                                                  : ColorScheme::light;
}

sigc::signal<void()>& InterfaceStyle::signalSchemeApplied() {
    static sigc::signal<void()> signal;
    return signal;
}

void InterfaceStyle::applyScheme(Gtk::Widget& widget, ColorScheme scheme) {
    // On the root, so that the title bar and every popover take the colours too.
    GtkWidget* root = rootOf(widget);
    if (!root)
        return;
    auto* window = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    if (window)
        g_object_set_data(G_OBJECT(window), kOwnsSchemeKey, GINT_TO_POINTER(1));
    if (!setSchemeClass(root, scheme))
        return;
    // Its dialogs change with it.
    if (window)
        updateFollowers(window);
    // Once the new style is computed, painters read their colours again.
    Glib::signal_idle().connect_once([] { signalSchemeApplied().emit(); });
}

} // namespace orvane::views
