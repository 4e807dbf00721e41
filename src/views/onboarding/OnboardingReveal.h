#pragma once

#include "platform/ScopedTickCallback.h"

#include <gtkmm/box.h>

#include <functional>

namespace orvane::views {

// Holds one child that starts hidden a few points lower and, the first time
// it comes on screen, fades in while rising into place (0.22 s, ease-out),
// or appears at once when the system asks for less motion. Once per lifetime.
class OnboardingReveal : public Gtk::Box {
public:
    OnboardingReveal(Gtk::Widget& child, double offset, std::function<void()> onRevealed = {});

    bool revealsContent() const { return revealsContent_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void reveal();
    void finish();

    double offset_;
    std::function<void()> onRevealed_;
    bool revealsContent_ = false;
    double progress_ = 0;
    ScopedTickCallback tick_;
};

} // namespace orvane::views
