/*
 * Builds one pane as a stack of layers over a web view host and keeps the layers in step with the
 * pane's state. The constructor sets the stacking order, which setRecovery restores whenever it
 * slips a page in. The side insets are remembered, so a recovery page that arrives later gets the
 * same margins as the layers already there.
 */
#include "views/window/split/SplitPaneView.h"

#include "views/ui/SplitPaneStyle.h"
#include "web/WebViewHostContainer.h"

#include <cmath>

namespace orvane::views {

SplitPaneView::SplitPaneView(int paneIndex)
    : host_(std::make_unique<SplitWebViewHostContainer>()), pill_(paneIndex) {
    host_->set_name("split-pane-" + std::to_string(paneIndex));
    host_->set_overflow(Gtk::Overflow::HIDDEN);
    set_child(*host_);
    set_overflow(Gtk::Overflow::HIDDEN);
    add_css_class("orvane-split-pane");

    // The outline is laid over the whole pane, so without this it would take the clicks meant for
    // the page.
    outline_.set_can_target(false);
    outline_.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        if (!isActive_)
            return;
        // A 1 px stroke centred on 0.5 fills exactly the edge pixel: at width 200 the sides run at
        // 0.5 and 199.5.
        SplitPaneStyle::roundedRect(cr, 0.5, 0.5, width - 1, height - 1, SplitPaneStyle::cornerRadius);
        Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(*this, 0.55));
        cr->set_line_width(1);
        cr->stroke();
    });
    add_overlay(loadingPill_);
    add_overlay(outline_);
    add_overlay(pill_);

} // namespace orvane::views

SplitPaneView::~SplitPaneView() {
    // The pane's web view goes back to the coordinator before its host dies.
    host_->releaseHostedWidgets();
}

void SplitPaneView::setActive(bool active) {
    if (isActive_ == active)
        return;
    isActive_ = active;
    outline_.queue_draw();
}

void SplitPaneView::setAdornmentInsets(double leading, double trailing) {
    const int start = static_cast<int>(std::lround(leading));
    const int end = static_cast<int>(std::lround(trailing));
    pill_.set_margin_start(start);
    pill_.set_margin_end(end);
    outline_.set_margin_start(start);
    outline_.set_margin_end(end);
    // Kept for setRecovery, which may run long after the insets were set.
    leadingInset_ = start;
    trailingInset_ = end;
    if (recovery_) {
        recovery_->set_margin_start(start);
        recovery_->set_margin_end(end);
    }
}

void SplitPaneView::setFullscreen(bool fullscreen) {
    pill_.set_visible(!fullscreen);
    outline_.set_visible(!fullscreen);
    if (fullscreen)
        add_css_class("fullscreen");
    else
        remove_css_class("fullscreen");
}

void SplitPaneView::setRecovery(std::unique_ptr<Gtk::Widget> recovery) {
    // Null clears the page. The old widget leaves the overlay before the assignment below destroys
    // it.
    if (recovery_)
        remove_overlay(*recovery_);
    recovery_ = std::move(recovery);
    if (recovery_) {
        // Centred in the part of the pane that shows, beside the side chrome.
        recovery_->set_margin_start(leadingInset_);
        recovery_->set_margin_end(trailingInset_);
        // Under the active pane's outline and the pill, which stays usable
        // over an error page.
        remove_overlay(outline_);
        remove_overlay(pill_);
        add_overlay(*recovery_);
        // Later overlays draw on top, so adding these again puts them above the recovery page. The
        // loading pill is not added again and stays beneath it.
        add_overlay(outline_);
        add_overlay(pill_);
    }
}

} // namespace orvane::views
