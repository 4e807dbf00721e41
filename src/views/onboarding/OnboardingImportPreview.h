#pragma once

#include <gtkmm/box.h>

#include <string>
#include <vector>

namespace orvane::views {

// The import step's illustration: the four browsers, an arrow, and the
// bookmarks arriving here. Decorative; it follows nothing.
class OnboardingImportPreview : public Gtk::Box {
public:
    struct BrowserSource {
        std::string name;
        std::string bundleIdentifier;
    };
    static std::vector<BrowserSource> defaultBrowsers();

    explicit OnboardingImportPreview(const std::vector<BrowserSource>& browsers = defaultBrowsers());
};

} // namespace orvane::views
