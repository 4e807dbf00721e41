/*
 * Shows the tabs of a split as panes, with dividers between them and a highlight over them, and
 * places all of these itself. Store signals lead to update, which matches the panes to the
 * displayed tabs, or just to a new allocation when only the proportions change. Pane frames are
 * computed in paneFrames from the store's layout and ratios, for placing as well as for dragging.
 * Divider and grip drags are kept as local state and reach the store only when they end.
 * paneOrder_ links a pane's position to its tab id, and panes_ links the id to the widget.
 */
#include "views/window/split/SplitPaneRow.h"

#include "models/SplitDividerMath.h"
#include "models/SplitGroupRules.h"
#include "models/SplitPaneReorder.h"
#include "stores/BrowserStore.h"
#include "stores/PageStateModel.h"
#include "views/ui/SplitPaneStyle.h"
#include "views/ui/TabRecoveryView.h"
#include "views/window/split/SplitPaneDivider.h"
#include "views/window/split/SplitPaneView.h"
#include "web/WebViewCoordinator.h"
#include "web/WebViewHostContainer.h"
#include "web/WidgetFocus.h"

#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/root.h>

#include <algorithm>
#include <cmath>

namespace orvane::views {

namespace {

// Where a dragged pane will land, drawn above the panes; takes no pointer.
class ReorderHighlight : public Gtk::DrawingArea {
public:
    // In the row's coordinates, which match this widget's own because it is allocated the whole
    // row from 0, 0. Empty means nothing is drawn.
    std::optional<Rect> frame;
    ReorderHighlight() {
        set_can_target(false);
        set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
            if (!frame)
                return;
            SplitPaneStyle::roundedRect(cr, frame->x + 1, frame->y + 1, frame->width - 2, frame->height - 2,
                                        SplitPaneStyle::cornerRadius);
            Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(*this, 0.14));
            cr->fill_preserve();
            Gdk::Cairo::set_source_rgba(cr, SplitPaneStyle::accent(*this, 0.85));
            cr->set_line_width(2);
            cr->stroke();
        });
    }
};

// Allocations take whole numbers. Rounding to the nearest keeps a frame within half a unit of its
// computed place, where a plain cast would cut 10.9 to 10.
int rounded(double value) {
    return static_cast<int>(std::lround(value));

} // namespace orvane::views

// GTK wants every child measured before it is allocated.
void allocateChild(Gtk::Widget& child, const Gtk::Allocation& allocation) {
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    // The height is measured for the width the child is about to get, since wrapped content may
    // need more height when narrow. The results are not used: the row decides the sizes.
    child.measure(Gtk::Orientation::VERTICAL, allocation.get_width(), minimum, natural, minimumBaseline,
                  naturalBaseline);
    child.size_allocate(allocation, -1);
}

} // namespace

SplitPaneRow::SplitPaneRow(BrowserStore& store, PageStateModel& pageState, WebViewCoordinator& coordinator)
    : Glib::ObjectBase("OrvaneSplitPaneRow"), store_(store), pageState_(pageState),
      coordinator_(coordinator) {
    set_name("orvane-split-row");
    set_hexpand(true);
    set_vexpand(true);
    // A managed row's destructor runs after its widget is finalized: the
    // panes and dividers leave while it is disposed.
    signal_destroy().connect([this] { releaseChildren(); });
    // What makes the panes: the group, its layout and the active tab change
    // together (a switch, a split opened or closed), and a rebuild from half
    // of them would drop panes and their pages only to make them again.
    for (auto* changed : {&store_.splitTabIDs.signalChanged(), &store_.isSplitViewEnabled.signalChanged(),
                          &store_.activeTabID.signalChanged(), &store_.activeSpaceID.signalChanged(),
                          &store_.splitLayout.signalChanged()})
        storeObservers_ += changed->connect([this] { scheduleUpdate(); });
    // The proportions only place the panes again.
    storeObservers_ += store_.splitPaneRatios.signalChanged().connect([this] { queue_allocate(); });
    // A load failure anywhere rechecks all panes, while a change of loading goes only to the panes
    // whose tabs are named in the change.
    storeObservers_ += pageState_.pages.signalItemsChanged().connect([this](const ItemChanges& changes) {
        if (touchesAny(changes, fieldBit(PageField::loadFailure)))
            showRecoveries();
        if (touchesAny(changes, fieldBit(PageField::isLoading)))
            showLoading(changes);
    });
    storeObservers_ += store_.tabs.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { tabItemsChanged(changes); });
    storeObservers_ += coordinator_.signalPageFullscreenChanged().connect([this] { showFullscreenPane(); });
    // Run directly and not through the idle queue, so the row has its panes as soon as it is
    // constructed.
    update();
}

void SplitPaneRow::tabItemsChanged(const ItemChanges& changes) {
    // A pane shows its tab's page (whether it loads is followed apart);
    // titles and icons are the sidebar's. A tab of no pane changes nothing here.
    constexpr RecordFields notShown =
        fieldBit(TabField::lastAccessedAt) |
        fieldMask({TabField::title, TabField::faviconSymbol, TabField::faviconData});
    const auto& split = store_.splitTabIDs();
    for (const auto& change : changes) {
        if (std::find(split.begin(), split.end(), change.id) == split.end())
            continue;
        // A change of the title alone is passed over; a title changed together with a field
        // outside the mask still counts. One hit is enough, as the update reads all tabs again.
        if (touchesBeyond({change}, notShown)) {
            scheduleUpdate();
            break;
        }
    }
}

void SplitPaneRow::showLoading(const ItemChanges& changes) {
    // A load's start and end turn the pane's pill in place; its progress shows nowhere here.
    for (const auto& change : changes)
        if (auto pane = panes_.find(change.id); pane != panes_.end())
            pane->second->loadingPill().setLoading(pageState_.isLoading(change.id));
}

// Puts update off until the main loop is idle, so that the signals of one switch end in a single
// rebuild from finished state. The bound false removes the idle source after its run, and a later
// change can then schedule a new one.
void SplitPaneRow::scheduleUpdate() {
    // One update per burst; the slot dies with the row.
    if (!pendingUpdate_.connected())
        pendingUpdate_ = Glib::signal_idle().connect(
            sigc::bind_return(sigc::mem_fun(*this, &SplitPaneRow::update), false));
}

SplitPaneRow::~SplitPaneRow() {
    releaseChildren();
}

// Runs on destroy and again from the destructor. Signals and the pending update go first, so
// nothing can rebuild the row while its children leave. GTK wants children unparented before their
// parent is finalized; a child that has no parent any more is left as it is by the second run.
void SplitPaneRow::releaseChildren() {
    storeObservers_.release();
    pendingUpdate_.disconnect();
    for (auto& divider : dividers_)
        divider->unparent();
    for (auto& [id, pane] : panes_)
        pane->unparent();
    if (reorderOverlay_)
        reorderOverlay_->unparent();
}

// Updates at once, because the strips enter into the web insets and adornments handed to each
// pane, not just into the frames.
void SplitPaneRow::setInterfaceStrips(InterfaceStrips visible) {
    visibleStrips_ = visible;
    update();
}

// Brings the widgets in line with the store: removes panes whose tabs left, adds or refreshes the
// others, then settles dividers, highlight, fullscreen and focus. Panes are kept by tab id, so a
// tab that only changes its position keeps its widget and page. It can be run at any time, also in
// the middle of a drag, whose state is carried over to the widgets.
void SplitPaneRow::update() {
    auto tabs = store_.displayedSplitTabs();
    std::vector<Uuid> order;
    for (const auto& tab : tabs)
        order.push_back(tab.id);
    for (auto it = panes_.begin(); it != panes_.end();) {
        if (std::find(order.begin(), order.end(), it->first) != order.end()) {
            ++it;
            continue;
        }
        // The pane has to leave the row before erase destroys it. erase returns the next entry, so
        // the loop must not step on by itself here.
        it->second->unparent();
        it = panes_.erase(it);
    }

    auto layout = store_.splitLayout();
    // The engine has no obscured-content insets: an outer pane's page starts
    // where its visible surface does, past the strip and the padding beside it.
    auto webInsets = ContentAreaGeometry::splitRowLaneInsets(visibleStrips_, surfacePadding);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const BrowserTab& tab = tabs[i];
        // For a new tab this inserts an empty entry, which the next lines fill; for a known tab it
        // finds the existing pane.
        auto& pane = panes_[tab.id];
        if (!pane) {
            pane = std::make_unique<SplitPaneView>(static_cast<int>(i));
            pane->set_parent(*this);
            // The buttons act on the tab, so they hold its id and stay right wherever the pane
            // moves. That is why they are set just once.
            Uuid id = tab.id;
            pane->pill().coordinateSpace = this;
            pane->pill().onUnsplit = [this, id] {
                store_.removeTabFromSplit(id, BrowserStore::RemovedTabFocus::focusRemovedTab);
            };
            pane->pill().onClose = [this, id] { store_.requestCloseTab(id); };
        }
        auto* view = pane.get();
        // Set again on each update because these callbacks carry the position. When A, B, C
        // becomes B, A, C, the grip of A has to report 1 and no longer 0.
        view->pill().onDragChanged = [this, i](Point p) { gripDragged(i, p, false); };
        view->pill().onDragEnded = [this, i](Point p) { gripDragged(i, p, true); };
        // An empty hoveredPane_ equals no index, so without a hover all pills get false.
        view->pill().setPaneHovered(hoveredPane_ == i);
        view->pill().setDraggingThisPane(reorder_ && reorder_->source == i);
        view->setActive(store_.activeTabID() == tab.id);
        view->loadingPill().setLoading(pageState_.isLoading(tab.id));
        showRecovery(*view, tab.id);
        const auto adornments = adornmentInsets(i, tabs.size());
        view->setAdornmentInsets(adornments.leading, adornments.trailing);
        auto insets = ContentAreaGeometry::splitPaneInsets(webInsets, i, tabs.size(), layout);
        // Without an engine store the pane is still made and placed, but its host gets no page
        // until a later update finds one.
        if (auto* engineStore = coordinator_.engineStore())
            view->host().update(tab, static_cast<int>(i), coordinator_, *engineStore,
                                {insets.leading, insets.trailing},
                                [this, i](bool inside) { paneHoverChanged(i, inside); });
    }
    // From here on paneAt and paneFrames work with the new order. The divider, fullscreen and
    // focus steps below rely on this, so it may not move further down.
    paneOrder_ = order;

    // One divider for each gap in a line of panes: three panes have two. A grid or a lone pane has
    // none.
    std::size_t dividerCount = layout == SplitViewLayout::grid || tabs.size() < 2 ? 0 : tabs.size() - 1;
    auto axis = layout == SplitViewLayout::vertical ? SplitPaneDivider::Axis::vertical
                                                    : SplitPaneDivider::Axis::horizontal;
    // Existing dividers are kept while count and axis stay the same, so an update during a drag
    // doesn't destroy the handle being dragged. A divider's axis is fixed when it is made, so a
    // new axis needs new dividers.
    if (dividers_.size() != dividerCount || dividerAxis_ != axis) {
        dividerAxis_ = axis;
        for (auto& divider : dividers_)
            divider->unparent();
        dividers_.clear();
        for (std::size_t i = 0; i < dividerCount; ++i) {
            auto divider = std::make_unique<SplitPaneDivider>(axis);
            divider->set_name("split-divider-" + std::to_string(i));
            divider->coordinateSpace = this;
            // The index names a gap, not a tab, so it stays right when the tabs in the panes
            // change places.
            divider->onDragChanged = [this, i](double t) { dividerDragChanged(i, t); };
            divider->onDragEnded = [this, i](double t) { dividerDragEnded(i, t); };
            divider->onReset = [this] { dividerReset(); };
            divider->set_parent(*this);
            dividers_.push_back(std::move(divider));
        }
    }
    for (std::size_t i = 0; i < dividers_.size(); ++i)
        dividers_[i]->setDragging(dividerDrag_ && dividerDrag_->index == i);
    if (!reorderOverlay_) {
        reorderOverlay_ = std::make_unique<ReorderHighlight>();
        reorderOverlay_->set_parent(*this);
    }
    // Panes and dividers made above know nothing of a fullscreen page yet, so its state is applied
    // again.
    showFullscreenPane();
    // Focus moves only when the active tab differs from the last one handled here; other updates
    // must not pull the keyboard about. It comes after the panes are built because the active pane
    // has to exist.
    if (store_.activeTabID() != shownActiveTabID_) {
        shownActiveTabID_ = store_.activeTabID();
        keyboardFollowsActivePane();
    }
    queue_allocate();
}

void SplitPaneRow::keyboardFollowsActivePane() {
    // A pane made active by its chip, Ctrl+Tab or a command takes the keys
    // from the pane that had them, as a tab switch does; focus elsewhere (the
    // address field, the find bar) stays, and so does a pane's own click.
    auto* root = get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    const auto active = store_.activeTabID();
    if (!focus || !active)
        return;
    auto activePane = panes_.find(*active);
    if (activePane == panes_.end())
        return;
    // The focused widget is usually deep inside a pane, so its ancestors count as well as the pane
    // itself.
    auto within = [focus](Gtk::Widget& pane) { return focus == &pane || focus->is_ancestor(pane); };
    if (within(*activePane->second))
        return;
    const bool inAnotherPane =
        std::any_of(panes_.begin(), panes_.end(), [&](const auto& pane) { return within(*pane.second); });
    if (!inAnotherPane)
        return;
    // The web view may be missing, not mapped, or sitting outside this pane's host. In these cases
    // the focus stays where it is.
    auto* view = coordinator_.existingWebView(*active);
    if (view && gtk_widget_get_mapped(GTK_WIDGET(view)) &&
        gtk_widget_is_ancestor(GTK_WIDGET(view), GTK_WIDGET(activePane->second->host().gobj())))
        focusWebViewContent(GTK_WIDGET(view));
}

// With no failure, a recovery view that is showing is removed. With the same failure the view
// stays, so repeated updates don't rebuild it. With another failure a new view takes its place.
// The cast gives null when no recovery view is there, which counts as a different failure.
void SplitPaneRow::showRecovery(SplitPaneView& pane, const Uuid& tabID) {
    const auto failure = pageState_.loadFailure(tabID);
    // A failure that replaced another one is told anew.
    const auto* shown = dynamic_cast<const views::TabRecoveryView*>(pane.recovery());
    if (!failure && pane.showsRecovery())
        pane.setRecovery(nullptr);
    else if (failure && !(shown && shown->failure() == *failure))
        pane.setRecovery(std::make_unique<views::TabRecoveryView>(
            *failure, [this, tabID] { pageState_.retryLoadFailure(tabID); }));
}

void SplitPaneRow::showRecoveries() {
    for (auto& [id, pane] : panes_)
        showRecovery(*pane, id);
}

// Allocation, divider placing, divider limits and pane reordering all take their frames from here,
// so they agree. The ratios are normalized to the number of panes in paneOrder_, which must be up
// to date before this is called.
std::vector<Rect> SplitPaneRow::paneFrames() const {
    auto ratios = SplitGroupRules::normalizedPaneRatios(store_.splitPaneRatios(), paneOrder_.size());
    auto lanes = ContentAreaGeometry::splitRowLaneInsets(visibleStrips_, surfacePadding);
    return ContentAreaGeometry::splitPaneFrames(store_.splitLayout(), ratios, get_width(), get_height(),
                                                surfacePadding, lanes);
}

std::vector<double> SplitPaneRow::lengths() const {
    auto lanes = ContentAreaGeometry::splitRowLaneInsets(visibleStrips_, surfacePadding);
    return SplitDividerMath::paneLengths(store_.splitLayout(), paneFrames(), lanes.leading, lanes.trailing);
}

// The pane count is passed in because update calls this before paneOrder_ holds the new tabs.
InterfaceStrips SplitPaneRow::adornmentInsets(std::size_t index, std::size_t paneCount) const {
    auto webInsets = ContentAreaGeometry::webContentInsets(visibleStrips_, surfacePadding);
    return SplitPaneReorder::adornmentInsets(
        ContentAreaGeometry::splitPaneInsets(webInsets, index, paneCount, store_.splitLayout()),
        surfacePadding);
}

// Zero for any divider that isn't being dragged. The raw translation is clamped here, against the
// current lengths, so the handle stops at the minimum pane length however far the pointer goes on.
double SplitPaneRow::dividerOffset(std::size_t index) const {
    if (!dividerDrag_ || dividerDrag_->index != index)
        return 0;
    auto l = lengths();
    return SplitDividerMath::clampedTranslation(dividerDrag_->translation, index, l,
                                                SplitDividerMath::minimumPaneLength(l));
}

// Moves the handle alone: the panes keep their sizes until the drag ends, which spares the pages a
// resize at each step. The translation is stored as it came and is clamped when the divider is
// placed.
void SplitPaneRow::dividerDragChanged(std::size_t divider, double translation) {
    dividerDrag_ = DividerDrag{divider, translation};
    if (divider < dividers_.size())
        dividers_[divider]->setDragging(true);
    placeDividers();
}

// Commits the new proportions to the store, once per drag. Clearing dividerDrag_ takes the offset
// away, so the next placing puts the handle in the gap that the ratios give.
void SplitPaneRow::dividerDragEnded(std::size_t divider, double translation) {
    dividerDrag_.reset();
    for (auto& d : dividers_)
        d->setDragging(false);
    auto l = lengths();
    if (auto committed = SplitDividerMath::committedLengths(translation, divider, l,
                                                            SplitDividerMath::minimumPaneLength(l)))
        store_.commitSplitPaneRatios(*committed);
    // Needed also when nothing was committed: the ratios then send no signal, and the handle would
    // stay where the drag left it.
    queue_allocate();
}

// A press that resets may also have begun a drag, so its offset is dropped before the row is
// placed again.
void SplitPaneRow::dividerReset() {
    dividerDrag_.reset();
    store_.resetSplitPaneRatios();
    queue_allocate();
}

void SplitPaneRow::paneHoverChanged(std::size_t index, bool inside) {
    // A late "left" from one pane must not clear a newer hover of another.
    if (inside)
        hoveredPane_ = index;
    else if (hoveredPane_ == index)
        hoveredPane_.reset();
    // All pills are set again, so the one hovered before is turned off in the same pass.
    for (std::size_t i = 0; i < paneOrder_.size(); ++i)
        if (auto* pane = paneAt(i))
            pane->pill().setPaneHovered(hoveredPane_ == i);
}

SplitPaneView* SplitPaneRow::paneAt(std::size_t index) const {
    // A pane that leaves reports the pointer leaving while the order still
    // names the panes that went before it.
    if (index >= paneOrder_.size())
        return nullptr;
    auto pane = panes_.find(paneOrder_[index]);
    return pane == panes_.end() ? nullptr : pane->second.get();
}

// Follows a grip drag: each step moves the highlight, and the end moves the pane. The location
// must hold a value, as both ways read it; it is in the row's coordinates, like the frames.
void SplitPaneRow::gripDragged(std::size_t index, std::optional<Point> location, bool ended) {
    auto frames = paneFrames();
    auto* highlight = static_cast<ReorderHighlight*>(reorderOverlay_.get());
    if (auto* pane = paneAt(index))
        pane->pill().setDraggingThisPane(!ended);
    if (!ended) {
        reorder_ = ReorderDrag{index, *location};
        std::vector<InterfaceStrips> adornments;
        // One entry per frame, in the same order, so that the highlight can be fitted to the
        // visible part of whichever pane is the target.
        for (std::size_t i = 0; i < frames.size(); ++i)
            adornments.push_back(adornmentInsets(i, frames.size()));
        highlight->frame =
            SplitPaneReorder::highlightFrame(*location, index, frames, surfacePadding, adornments);
        highlight->queue_draw();
        return;
    }
    // Cleared before the store is changed, so the update that follows doesn't mark a pane as
    // dragged.
    reorder_.reset();
    highlight->frame.reset();
    highlight->queue_draw();
    // A drop that gives no move leaves the order alone; the highlight is already gone by then.
    auto move = SplitPaneReorder::move(*location, frames, surfacePadding);
    if (!move)
        return;
    if (move->edge)
        store_.moveSplitPane(index, *move->edge, move->target);
    else
        store_.moveSplitPane(index, move->target);
}

// Allocates the dividers by themselves, so a drag step can move a handle without laying out the
// panes again. The loop also stops at the frames, as a divider needs a pane on both sides.
void SplitPaneRow::placeDividers() {
    auto frames = paneFrames();
    bool vertical = store_.splitLayout() == SplitViewLayout::vertical;
    for (std::size_t i = 0; i < dividers_.size() && i + 1 < frames.size(); ++i) {
        const Rect& f = frames[i];
        double centre = (vertical ? f.y + f.height : f.x + f.width) + surfacePadding / 2;
        // The strip is centred in the gap. If a frame ends at 400, with a padding of 8 and a
        // thickness of 12, the centre is 404 and the strip starts at 398, before the drag offset
        // is added.
        double start = centre - dividerThickness / 2 + dividerOffset(i);
        Gtk::Allocation a = vertical
                                ? Gtk::Allocation(0, rounded(start), get_width(), rounded(dividerThickness))
                                : Gtk::Allocation(rounded(start), 0, rounded(dividerThickness), get_height());
        allocateChild(*dividers_[i], a);
    }
}

Gtk::SizeRequestMode SplitPaneRow::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// A minimum of 0 lets the window shrink the row freely, whatever the panes ask for; their sizes
// come from the frames instead. 400 is the natural size both ways, and -1 means there is no
// baseline.
void SplitPaneRow::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    minimum = 0;
    natural = 400;
    minimumBaseline = naturalBaseline = -1;
}

// With a page in fullscreen, its pane alone stays visible and the dividers are hidden. Child
// visibility is used so that the other panes remain children of the row and come back as they
// were. Each pane is told of the fullscreen state, the hidden ones too.
void SplitPaneRow::showFullscreenPane() {
    const auto fullscreen = fullscreenPane();
    for (std::size_t i = 0; i < paneOrder_.size(); ++i)
        if (auto* pane = paneAt(i)) {
            pane->set_child_visible(!fullscreen || i == *fullscreen);
            pane->setFullscreen(fullscreen.has_value());
        }
    for (auto& divider : dividers_)
        divider->set_child_visible(!fullscreen);
    queue_allocate();
}

// The first pane in order wins if more than one page reports fullscreen.
std::optional<std::size_t> SplitPaneRow::fullscreenPane() const {
    for (std::size_t i = 0; i < paneOrder_.size(); ++i)
        if (coordinator_.isPageFullscreen(paneOrder_[i]))
            return i;
    return std::nullopt;
}

void SplitPaneRow::size_allocate_vfunc(int width, int height, int) {
    auto frames = paneFrames();
    const auto fullscreen = fullscreenPane();
    for (std::size_t i = 0; i < paneOrder_.size(); ++i) {
        // During a change there may be fewer frames than panes; a pane without one gets an empty
        // rectangle. In fullscreen the computed frames are set aside: one pane takes the whole
        // row, without padding, and the others get nothing.
        Rect f = i < frames.size() ? frames[i] : Rect{};
        if (fullscreen)
            f = i == *fullscreen ? Rect{0, 0, double(width), double(height)} : Rect{};
        if (auto* pane = paneAt(i))
            allocateChild(*pane,
                          Gtk::Allocation(rounded(f.x), rounded(f.y), rounded(f.width), rounded(f.height)));
    }
    // Comes after the panes but works from the same frames; a drag in progress keeps its offset
    // through a resize.
    placeDividers();
    if (reorderOverlay_)
        allocateChild(*reorderOverlay_, Gtk::Allocation(0, 0, width, height));
}

} // namespace orvane::views
