#pragma once

#include "models/BrowserTab.h"
#include "views/window/overlays/PageLoadingPill.h"
#include "views/window/split/SplitPaneControlPill.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <memory>

namespace orvane {
class SplitWebViewHostContainer;
} // namespace orvane

namespace orvane::views {

// One pane: the tab's web host, its recovery page after a failed load, the
// active-pane outline and the control pill.
class SplitPaneView : public Gtk::Overlay {
public:
    SplitPaneView(int paneIndex);
    ~SplitPaneView() override;

    SplitWebViewHostContainer& host() { return *host_; }
    SplitPaneControlPill& pill() { return pill_; }
    PageLoadingPill& loadingPill() { return loadingPill_; }
    void setActive(bool active);
    // The pane's edges under the window's side chrome: the pill and the
    // outline, and a recovery page, keep to the part of the pane that shows.
    void setAdornmentInsets(double leading, double trailing);
    // While the pane's page is full screen the page alone shows: no pill,
    // outline, border or corners.
    void setFullscreen(bool fullscreen);
    void setRecovery(std::unique_ptr<Gtk::Widget> recovery);
    bool showsRecovery() const { return recovery_ != nullptr; }
    Gtk::Widget* recovery() const { return recovery_.get(); }

private:
    std::unique_ptr<SplitWebViewHostContainer> host_;
    SplitPaneControlPill pill_;
    PageLoadingPill loadingPill_;
    Gtk::DrawingArea outline_;
    std::unique_ptr<Gtk::Widget> recovery_;
    bool isActive_ = false;
    int leadingInset_ = 0;
    int trailingInset_ = 0;
};

} // namespace orvane::views
