/*
 * Keeps up to two managed banners in step with a set of inputs held by reference. The constructor
 * and later calls share one path, `update`, which compares each input with its banner pointer,
 * then builds, refreshes or drops that banner. A null pointer means that no such banner stands in
 * the box.
 */
#include "views/sidebar/SidebarBannersView.h"

#include "models/SidebarLayout.h"
#include "views/sidebar/SidebarInputs.h"
#include "views/ui/AppUpdateBanner.h"
#include "views/ui/WhatsNewBanner.h"

namespace orvane::views {

SidebarBannersView::SidebarBannersView(const SidebarInputs& inputs)
    : Gtk::Box(Gtk::Orientation::VERTICAL, int(SidebarLayout::sidebarVerticalSpacing)), inputs_(inputs) {
    update();
}

void SidebarBannersView::update() {
    // The closures below capture the object behind this reference, not the local name, so the
    // inputs must outlive the view and its banners.
    const auto& inputs = inputs_;
    if (inputs.availableUpdate && !update_) {
        // The root hands over new callbacks with each change: they are read when used.
        AppUpdateBanner::AutomaticUpdatesBinding binding{
            [&inputs] { return inputs.automaticUpdatesEnabled && inputs.automaticUpdatesEnabled(); },
            [&inputs](bool enabled) {
                if (inputs.setAutomaticUpdatesEnabled)
                    inputs.setAutomaticUpdatesEnabled(enabled);
            }};
        update_ = Gtk::make_managed<AppUpdateBanner>(*inputs.availableUpdate, inputs.isInstallingUpdate,
                                                     binding, [&inputs] {
                                                         if (inputs.onUpdateBannerTapped)
                                                             inputs.onUpdateBannerTapped();
                                                     });
        // Prepending puts the update on top even when the what's-new banner was there first.
        prepend(*update_);
    } else if (inputs.availableUpdate) {
        update_->setUpdate(*inputs.availableUpdate);
        update_->setInstalling(inputs.isInstallingUpdate);
        update_->refreshAutomaticUpdates();
    } else if (update_) {
        // The pointer is cleared as the banner leaves, so a later offer takes the first branch and
        // builds a new one.
        remove(*std::exchange(update_, nullptr));
    }
    if (inputs.isWhatsNewVisible && !whatsNew_) {
        whatsNew_ = Gtk::make_managed<WhatsNewBanner>(
            [&inputs] {
                if (inputs.onWhatsNewTapped)
                    inputs.onWhatsNewTapped();
            },
            [&inputs] {
                if (inputs.onWhatsNewDismissed)
                    inputs.onWhatsNewDismissed();
            });
        append(*whatsNew_);
    } else if (!inputs.isWhatsNewVisible && whatsNew_) {
        remove(*std::exchange(whatsNew_, nullptr));
    }
    // With neither banner the box hides and takes no room.
    set_visible(update_ || whatsNew_);
}

} // namespace orvane::views
