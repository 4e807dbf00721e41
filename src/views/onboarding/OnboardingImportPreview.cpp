/*
 * Builds a fixed picture in its constructor: a heading over a row of browser chips, an arrow, then
 * a card with the app's icon and a line of text. The chips come from the list passed in, by
 * default the one defaultBrowsers() makes. The list is read once and nothing is connected to a
 * signal, so a later change to it does not reach the widgets.
 */
#include "views/onboarding/OnboardingImportPreview.h"

#include "platform/Localization.h"
#include "services/import/BrowserImportSource.h"
#include "views/onboarding/BrowserApplicationIcon.h"
#include "views/onboarding/OnboardingSurface.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace orvane::views {

// Follows BrowserImportSources::allCases in its order, so a source added there gets a chip without
// a change here.
std::vector<OnboardingImportPreview::BrowserSource> OnboardingImportPreview::defaultBrowsers() {
    std::vector<BrowserSource> browsers;
    for (auto source : BrowserImportSources::allCases)
        browsers.push_back(
            {BrowserImportSources::name(source), BrowserImportSources::bundleIdentifier(source)});
    return browsers;
}

OnboardingImportPreview::OnboardingImportPreview(const std::vector<BrowserSource>& browsers)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 22) {
    // OnboardingSurface takes its preview ready built, so this runs before the surface's own call
    // and cannot rely on it.
    installOnboardingStyle();
    set_name("onboarding-import-preview");
    set_halign(Gtk::Align::CENTER);

    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    group->set_halign(Gtk::Align::CENTER);
    group->append(*onboardingLabel(tr("Your go-to sites"), {"onboarding-secondary-heading"}));
    auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    chips->set_halign(Gtk::Align::CENTER);
    // An empty list leaves the heading above an empty row.
    for (const auto& browser : browsers) {
        auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
        chip->add_css_class("onboarding-browser-chip");
        chip->set_name("onboarding-browser-chip");
        chip->append(*browserApplicationIcon(browser.bundleIdentifier, browser.name, 22));
        chip->append(*Gtk::make_managed<Gtk::Label>(browser.name));
        chips->append(*chip);
    }
    group->append(*chips);
    append(*group);

    auto* arrow = Gtk::make_managed<SymbolImage>("arrow.down", 22);
    arrow->add_css_class("onboarding-header-symbol");
    arrow->set_halign(Gtk::Align::CENTER);
    append(*arrow);

    auto* result = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    result->add_css_class("onboarding-result-card");
    result->set_halign(Gtk::Align::CENTER);
    // -1 in both directions sets no minimum: the card is as large as its content.
    result->set_size_request(-1, -1);
    auto* appIcon = Gtk::make_managed<Gtk::Image>();
    // The default icon name is shared by the whole process and is empty until something sets it;
    // the fixed name stands in then.
    const auto iconName = Gtk::Window::get_default_icon_name();
    appIcon->set_from_icon_name(iconName.empty() ? "app.orvane.Orvane" : iconName);
    appIcon->set_pixel_size(56);
    result->append(*appIcon);
    auto* ready = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    ready->set_halign(Gtk::Align::CENTER);
    ready->append(*Gtk::make_managed<SymbolImage>("bookmark.fill", 15));
    ready->append(*Gtk::make_managed<Gtk::Label>(tr("Bookmarks ready in Orvane")));
    result->append(*ready);
    append(*result);
}

} // namespace orvane::views
