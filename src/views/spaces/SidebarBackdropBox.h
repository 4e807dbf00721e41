#pragma once

#include <gtkmm/box.h>

#include <memory>

namespace orvane {
class BrowserStore;
class OnboardingModel;
class SpaceSetupModel;
} // namespace orvane

namespace orvane::views {

class WindowBackdropPainter;

// The sidebar's column: paints the same backdrop as the window, sized to the
// sidebar, while the sidebar floats over the content.
class SidebarBackdropBox : public Gtk::Box {
public:
    SidebarBackdropBox();
    ~SidebarBackdropBox() override;

    void attach(BrowserStore& store, SpaceSetupModel& setup, OnboardingModel& onboarding);
    void setPaintsBackdrop(bool paints);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::unique_ptr<WindowBackdropPainter> painter_;
    bool paints_ = false;
};

} // namespace orvane::views
