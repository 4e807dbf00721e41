#pragma once

#include "stores/Published.h"

#include <utility>

namespace orvane {

class BrowserStore;

// The window's popovers and sheets that open from a button or a menu: the
// downloads popover of the Space strip, the site information popover of the
// address pill and the privacy report sheet. Main loop only.
class WindowPopoversModel {
public:
    explicit WindowPopoversModel(BrowserStore& store);
    WindowPopoversModel(const WindowPopoversModel&) = delete;
    WindowPopoversModel& operator=(const WindowPopoversModel&) = delete;

    Published<bool, WindowPopoversModel> isDownloadsPopoverPresented;
    Published<bool, WindowPopoversModel> isSiteInfoPopoverPresented;
    Published<bool, WindowPopoversModel> isPrivacyReportPresented;

    void setDownloadsPopoverPresented(bool presented);
    void setSiteInfoPopoverPresented(bool presented);
    void setPrivacyReportPresented(bool presented);

    // The downloads popover's next opening is a new download's, not the
    // user's: it leaves the keyboard and the clicks where they were. Taken
    // (and so cleared) by the opening it marks.
    void markDownloadsOpeningUnasked() { downloadsOpeningUnasked_ = true; }
    bool takeDownloadsOpeningUnasked() { return std::exchange(downloadsOpeningUnasked_, false); }

private:
    bool downloadsOpeningUnasked_ = false;
};

} // namespace orvane
