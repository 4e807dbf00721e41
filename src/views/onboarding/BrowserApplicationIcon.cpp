/*
 * Turns a browser's bundle identifier into a managed picture widget of the asked size. The desktop
 * entry names are tried in order, the first one that yields an icon wins, and a globe symbol
 * stands in when none does, so the caller gets a widget in either case.
 */
#include "views/onboarding/BrowserApplicationIcon.h"

#include "views/ui/Accessibility.h"
#include "views/ui/SymbolImage.h"

#include <giomm/desktopappinfo.h>
#include <gtkmm/image.h>

#include <map>
#include <vector>

namespace orvane::views {
namespace {

// The desktop entries each browser installs under on Linux (native, snap,
// flatpak), after the one named by its bundle identifier.
std::vector<std::string> desktopEntries(const std::string& bundleIdentifier) {
    static const std::map<std::string, std::vector<std::string>> known{
        {"com.google.Chrome", {"google-chrome"}},
        {"org.chromium.Chromium", {"chromium", "chromium-browser", "chromium_chromium"}},
        {"org.mozilla.firefox", {"firefox", "firefox-esr", "firefox_firefox"}},
    };
    // For org.mozilla.firefox the order is org.mozilla.firefox.desktop, firefox.desktop,
    // firefox-esr.desktop, firefox_firefox.desktop; an identifier missing from the table gets just
    // the first kind.
    std::vector<std::string> entries{bundleIdentifier + ".desktop"};
    if (auto found = known.find(bundleIdentifier); found != known.end())
        for (const auto& name : found->second)
            entries.push_back(name + ".desktop");
    return entries;
}

} // namespace

Gtk::Widget* browserApplicationIcon(const std::string& bundleIdentifier, const std::string& name,
                                    int pixelSize) {
    for (const auto& entry : desktopEntries(bundleIdentifier)) {
        auto info = Gio::DesktopAppInfo::create(entry);
        // An entry that exists but names no icon is passed over too, so a later entry can still
        // supply one.
        if (!info || !info->get_icon())
            continue;
        auto* image = Gtk::make_managed<Gtk::Image>(info->get_icon());
        image->set_pixel_size(pixelSize);
        image->set_name("browser-application-icon");
        return image;
    }
    auto* symbol = Gtk::make_managed<SymbolImage>("globe", pixelSize);
    symbol->set_name("browser-globe-icon");
    setAccessibleLabel(*symbol, name);
    return symbol;
}

} // namespace orvane::views
