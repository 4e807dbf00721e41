#pragma once

#include "models/SiteSecuritySummary.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"

#include <gtkmm/box.h>
#include <gtkmm/popover.h>

#include <functional>
#include <optional>

namespace orvane {
class BrowserStore;
}

namespace orvane::views {

// Which site a page is, how its connection is secured, whether trackers are
// blocked, and the site's camera, microphone and pop-up decisions, which it
// lets the user change or reset. The security summary is read once, when
// the popover is made.
class SiteInfoPopoverView : public Gtk::Popover {
public:
    SiteInfoPopoverView(BrowserStore& store, Url url, std::optional<Uuid> tabID,
                        std::function<void()> onShowPrivacyReport);

    // Whether it shows what it would for this page now: the same site, its
    // permissions and its connection.
    bool describes(const Url& url, const std::optional<Uuid>& tabID) const;

private:
    void rebuildPermissions();
    void rebuildSoon();

    BrowserStore& store_;
    Url url_;
    std::optional<Uuid> tabID_;
    std::optional<SiteSecuritySummary> summary_;
    std::function<void()> onShowPrivacyReport_;
    static constexpr int contentWidth = 340 - 2 * 16;

    Gtk::Box frame_;
    Gtk::Box root_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box permissions_{Gtk::Orientation::VERTICAL, 8};
    LifetimeToken lifetime_;
};

} // namespace orvane::views
