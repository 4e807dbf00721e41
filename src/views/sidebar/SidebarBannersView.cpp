#include "views/sidebar/SidebarBannersView.h"

#include "models/SidebarLayout.h"
#include "views/sidebar/SidebarInputs.h"
#include "views/ui/AppUpdateBanner.h"
#include "views/ui/WhatsNewBanner.h"

namespace orvane::views {

bool SidebarBannersView::offersAny(const SidebarInputs& inputs) {
    return inputs.availableUpdate || inputs.isWhatsNewVisible;
}

SidebarBannersView::SidebarBannersView(const SidebarInputs& inputs)
    : Gtk::Box(Gtk::Orientation::VERTICAL, int(SidebarLayout::sidebarVerticalSpacing)), inputs_(inputs) {
    if (inputs_.availableUpdate) {
        AppUpdateBanner::AutomaticUpdatesBinding binding{
            inputs_.automaticUpdatesEnabled ? inputs_.automaticUpdatesEnabled : [] { return false; },
            inputs_.setAutomaticUpdatesEnabled ? inputs_.setAutomaticUpdatesEnabled : [](bool) {}};
        append(*Gtk::make_managed<AppUpdateBanner>(*inputs_.availableUpdate, inputs_.isInstallingUpdate,
                                                   binding, [this] {
                                                       if (inputs_.onUpdateBannerTapped)
                                                           inputs_.onUpdateBannerTapped();
                                                   }));
    }
    if (inputs_.isWhatsNewVisible)
        append(*Gtk::make_managed<WhatsNewBanner>(
            [this] {
                if (inputs_.onWhatsNewTapped)
                    inputs_.onWhatsNewTapped();
            },
            [this] {
                if (inputs_.onWhatsNewDismissed)
                    inputs_.onWhatsNewDismissed();
            }));
}

} // namespace orvane::views
