#pragma once

#include "models/ContentAreaGeometry.h"
#include "models/Uuid.h"
#include "platform/Subscriptions.h"
#include "stores/ItemChanges.h"

#include "views/window/split/SplitPaneDivider.h"

#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {
class BrowserStore;
class PageStateModel;
class WebViewCoordinator;
} // namespace orvane

namespace orvane::views {

class SplitPaneView;

// The split view: the displayed split group's panes laid out from the store's
// layout and ratios, with a divider in each gap of the horizontal and
// vertical layouts. Dividers move alone while dragged; the panes change size
// once, when the drag ends and the store keeps the new proportions.
class SplitPaneRow : public Gtk::Widget {
public:
    static constexpr double surfacePadding = 8;
    static constexpr double dividerThickness = 14;

    SplitPaneRow(BrowserStore& store, PageStateModel& pageState, WebViewCoordinator& coordinator);
    ~SplitPaneRow() override;

    // Rebuilds the panes from the store; panes keep their views by tab id.
    void update();
    void scheduleUpdate();
    void setInterfaceStrips(InterfaceStrips visible);

    std::vector<Rect> paneFrames() const;
    // The divider's drag reports, as its gestures give them.
    void dividerDragChanged(std::size_t divider, double translation);
    void dividerDragEnded(std::size_t divider, double translation);
    void dividerReset();
    std::optional<std::size_t> hoveredPaneIndex() const { return hoveredPane_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct DividerDrag {
        std::size_t index;
        double translation;
    };
    struct ReorderDrag {
        std::size_t source;
        Point location;
    };

    void releaseChildren();
    // An edit of a pane's tab: its page through an update.
    void tabItemsChanged(const ItemChanges& changes);
    // A pane's page starting or ending a load: its loading pill in place.
    void showLoading(const ItemChanges& changes);
    // The pane's recovery page while its tab's last load failed.
    void showRecovery(SplitPaneView& pane, const Uuid& tabID);
    void showRecoveries();
    std::vector<double> lengths() const;
    SplitPaneView* paneAt(std::size_t index) const;
    // The pane whose page shows an element full screen, if any: it fills the
    // row alone, as a page alone fills the window.
    std::optional<std::size_t> fullscreenPane() const;
    void showFullscreenPane();
    // What of pane i the window's side chrome covers, with the margin beside it.
    InterfaceStrips adornmentInsets(std::size_t index, std::size_t paneCount) const;
    double dividerOffset(std::size_t index) const;
    void placeDividers();
    void paneHoverChanged(std::size_t index, bool inside);
    void gripDragged(std::size_t index, std::optional<Point> location, bool ended);
    // The keys follow a pane made active while another pane had them.
    void keyboardFollowsActivePane();

    BrowserStore& store_;
    PageStateModel& pageState_;
    WebViewCoordinator& coordinator_;
    std::vector<Uuid> paneOrder_;
    std::map<Uuid, std::unique_ptr<SplitPaneView>> panes_;
    std::vector<std::unique_ptr<SplitPaneDivider>> dividers_;
    std::unique_ptr<Gtk::Widget> reorderOverlay_;
    SplitPaneDivider::Axis dividerAxis_ = SplitPaneDivider::Axis::horizontal;
    InterfaceStrips visibleStrips_;
    std::optional<DividerDrag> dividerDrag_;
    std::optional<ReorderDrag> reorder_;
    std::optional<std::size_t> hoveredPane_;
    std::optional<Uuid> shownActiveTabID_;
    Subscriptions storeObservers_;
    sigc::connection pendingUpdate_;
};

} // namespace orvane::views
