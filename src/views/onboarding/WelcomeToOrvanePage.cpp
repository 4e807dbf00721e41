/*
 * Builds the welcome tab's content in the constructor: a heading with the program's icon, then
 * three feature boxes side by side, in a column that scrolls when the window is too low for it.
 * The texts are composed once, naming a shortcut where the preferences give one. The finished
 * column is handed to an OnboardingReveal, whose callback starts the tour, so the InitialTourModel
 * must live as long as that callback can run.
 */
#include "views/onboarding/WelcomeToOrvanePage.h"

#include "models/InitialTourTip.h"
#include "platform/Localization.h"
#include "stores/InitialTourModel.h"
#include "views/onboarding/OnboardingReveal.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/WelcomeViewsStyle.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

namespace orvane::views {
namespace {

// Breaks lines between words, and inside a word only where it is wider than the line, so a long
// translated word cannot force its box wider.
Gtk::Label* text(const std::string& value, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(value);
    label->add_css_class(cssClass);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    return label;
}

Gtk::Widget* welcomeFeature(const std::string& title, const std::string& detail,
                            const std::string& symbolName) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 9);
    box->add_css_class("orvane-welcome-feature");
    box->set_hexpand(true);
    auto* symbol = Gtk::make_managed<SymbolImage>(symbolName, 20);
    symbol->add_css_class("orvane-welcome-symbol");
    symbol->set_halign(Gtk::Align::START);
    box->append(*symbol);
    // A braced list is evaluated in written order, so the title is made and appended before the
    // detail.
    for (auto* label : {text(title, "orvane-welcome-headline"), text(detail, "orvane-welcome-callout")}) {
        label->set_xalign(0);
        label->set_margin_start(4);
        label->set_margin_end(4);
        box->append(*label);
    }
    return box;
}

// Falls back to a generic browser icon while no default icon name is set. It can be called again
// at any time; the later call replaces the earlier icon.
void setProgramIcon(Gtk::Image& icon) {
    const auto iconName = Gtk::Window::get_default_icon_name();
    icon.set_from_icon_name(iconName.empty() ? "web-browser" : iconName);
}

} // namespace

WelcomeToOrvanePage::WelcomeToOrvanePage(InitialTourModel& tour, const Preferences& preferences)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
    WelcomeViewsStyle::install();
    set_name("welcome-to-orvane-page");
    add_css_class("orvane-welcome-page");
    set_hexpand(true);
    set_vexpand(true);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 28);
    content->set_margin(48);

    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_name("welcome-application-icon");
    icon->set_pixel_size(72);
    setProgramIcon(*icon);
    // A page built with the first window, before the program has named its
    // icon (a tour resumed at launch), takes it once it is shown.
    icon->signal_map().connect([icon] { setProgramIcon(*icon); });
    heading->append(*icon);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("Welcome to Orvane"));
    title->add_css_class("orvane-welcome-page-title");
    // The CSS class changes only the look; the role is what makes a screen reader announce a
    // heading.
    title->property_accessible_role() = Gtk::Accessible::Role::HEADING;
    heading->append(*title);
    auto* lead = text(tr("Your browser is ready. Here are three essentials to help you get started."),
                      "orvane-welcome-lead");
    lead->set_justify(Gtk::Justification::CENTER);
    heading->append(*lead);
    content->append(*heading);

    auto* features = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    // Gives the three boxes the same width, however much their texts differ in length.
    features->set_homogeneous(true);
    features->set_valign(Gtk::Align::START);
    // An empty string means there are no keys to name. Both texts that mention a shortcut
    // therefore have a second wording, instead of a sentence with a gap in it.
    const std::string paletteKeys = InitialTourTips::shortcut(InitialTourTip::commandBar, preferences);
    features->append(*welcomeFeature(
        tr("Find anything quickly"),
        paletteKeys.empty()
            ? tr("Search, open a site, or jump to a tab from the sidebar.")
            : tr("Search, open a site, or jump to a tab with {keys}.", {{"keys", paletteKeys}}),
        "command"));
    features->append(*welcomeFeature(tr("Keep contexts separate"),
                                     tr("Use Spaces for work, projects, research, and personal browsing."),
                                     "square.stack.3d.up"));
    const std::string assistantKeys = InitialTourTips::shortcut(InitialTourTip::ask, preferences);
    features->append(*welcomeFeature(
        tr("Understand any page"),
        assistantKeys.empty() ? tr("Open Kivo without changing apps.")
                              : tr("Open Kivo with {keys} without changing apps.", {{"keys", assistantKeys}}),
        "sparkles"));
    content->append(*features);

    // At most 820 wide, centred; at least the visible height, centred in it.
    auto* column = Gtk::make_managed<Gtk::Box>();
    column->set_layout_manager(MaxWidthLayout::create(820));
    column->set_halign(Gtk::Align::CENTER);
    column->set_valign(Gtk::Align::CENTER);
    column->set_vexpand(true);
    column->append(*content);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // With no horizontal scrolling the content has to fit the width, which makes the labels wrap.
    // The vertical bar appears only when needed and, not being an overlay, takes its own space
    // beside the text.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_overlay_scrolling(false);
    scroller->set_child(*column);

    // The box owns the managed widget once it is appended; reveal_ only points to it for reveal().
    reveal_ = Gtk::make_managed<OnboardingReveal>(*scroller, 8, [&tour] { tour.startInitialTour(); });
    append(*reveal_);
}

} // namespace orvane::views
