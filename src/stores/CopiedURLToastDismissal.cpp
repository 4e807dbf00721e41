/*
 * Runs one restartable countdown that ends in the dismiss callback: presenting, the pointer
 * leaving and sharing ending each start it afresh, while hovering or sharing cancels it.
 */
#include "stores/CopiedURLToastDismissal.h"

namespace orvane {

CopiedURLToastDismissal::CopiedURLToastDismissal(std::shared_ptr<Scheduler> scheduler,
                                                 std::function<void()> dismiss)
    : scheduler_(std::move(scheduler)), dismiss_(std::move(dismiss)) {}

CopiedURLToastDismissal::~CopiedURLToastDismissal() {
    hideTask_.cancel();
}

void CopiedURLToastDismissal::toastPresented() {
    isSharing_ = false;
    scheduleDismissal();
}

void CopiedURLToastDismissal::scheduleDismissal() {
    // Cancelling first leaves one pending run, so a restart 1.5 s in ends at 3.5 s and not at 2.0
    // s.
    hideTask_.cancel();
    std::weak_ptr<bool> alive = alive_;
    hideTask_ = scheduler_->schedule(delay, [this, alive] {
        if (!alive.expired() && dismiss_)
            dismiss_();
    });
}

void CopiedURLToastDismissal::setHovered(bool hovered, bool hasToast) {
    // While sharing, a leaving pointer must not restart the countdown under the open menu.
    if (!hasToast || isSharing_)
        return;
    if (hovered)
        hideTask_.cancel();
    else
        scheduleDismissal();
}

void CopiedURLToastDismissal::setSharing(bool sharing, bool hasToast) {
    if (!hasToast) {
        isSharing_ = false;
        return;
    }
    isSharing_ = sharing;
    if (sharing)
        hideTask_.cancel();
    else
        scheduleDismissal();
}

} // namespace orvane
