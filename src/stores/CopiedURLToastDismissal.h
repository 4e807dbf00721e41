#pragma once

#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"

#include <functional>
#include <memory>

namespace orvane {

// The copied-URL toast's countdown: it goes 2.0 s after it is shown, held
// while the pointer is over it or its share menu is open; leaving or closing
// the menu starts a full 2.0 s again. Hover reports are ignored while sharing.
class CopiedURLToastDismissal {
public:
    static constexpr Seconds delay{2.0};

    // `dismiss` clears the toast when the countdown ends.
    CopiedURLToastDismissal(std::shared_ptr<Scheduler> scheduler, std::function<void()> dismiss);
    ~CopiedURLToastDismissal();

    // A new toast is shown: not sharing, counting down afresh.
    void toastPresented();
    void scheduleDismissal();
    void setHovered(bool hovered, bool hasToast);
    void setSharing(bool sharing, bool hasToast);

    bool isSharing() const { return isSharing_; }
    bool isCountingDown() const { return hideTask_.isPending(); }

private:
    std::shared_ptr<Scheduler> scheduler_;
    std::function<void()> dismiss_;
    ScheduledTask hideTask_;
    bool isSharing_ = false;
    LifetimeToken lifetime_;
};

} // namespace orvane
