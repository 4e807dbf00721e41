/*
 * Builds and runs the strip of buttons that switches between Spaces, with downloads on its leading
 * side and an add button on its trailing side. The view keeps a map from Space id to button and
 * the id drawn as active: update rebuilds the row, updateSpace swaps one button, and showActive
 * only restyles the two concerned. Clicks do not change the strip directly; they go to the
 * callback, the store or the popover model, and the strip follows from there. The downloads
 * popover follows a flag in the popover model: clicks and closing write the flag, and
 * syncDownloads compares it with what is on screen. A private store has no Space row, so the
 * methods that work on the row return early.
 */
#include "views/spaces/SpaceSwitcherView.h"

#include "models/BrowserCommandTitles.h"
#include "models/SidebarAccessibilitySlug.h"
#include "models/SidebarLayout.h"
#include "models/SpaceStripActions.h"
#include "platform/Localization.h"
#include "platform/Paths.h"
#include "services/desktop/FileOpening.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/DownloadsStore.h"
#include "stores/SpaceSetupModel.h"
#include "stores/WindowPopoversModel.h"
#include "views/InterfaceStyle.h"
#include "views/downloads/DownloadsPopoverView.h"
#include "views/spaces/SpaceThemeControls.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/CssClass.h"
#include "views/ui/InitialTourPopover.h"
#include "views/ui/ShortcutTooltipController.h"
#include "views/ui/SpaceColorPaint.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/Tooltip.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane::views {

namespace {

// The caller appends the returned managed button, and its parent then owns it. The symbol size is
// rounded to whole pixels, halves going up: 15.5 gives a 16 pixel symbol, 18 stays 18.
Gtk::Button* stripButton(const std::string& symbol, double size, const std::string& tooltip) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    buttonTreatment(*button, ButtonTreatment::plain);
    button->add_css_class("space-strip-button");
    button->set_size_request(28, 28);
    button->set_child(*Gtk::make_managed<SymbolImage>(symbol, int(std::lround(size))));
    setTooltip(*button, tooltip);
    return button;
}

// The Space's icon: its emoji, or a dot in its colour with a halo when active.
constexpr const char* markActiveKey = "space-mark-active";

// Whether the button's mark is drawn as the shown Space's.
void showMarkActive(Gtk::Widget& mark, bool isActive) {
    // An emoji brings its own colours, so its state shows only as opacity. A mark that is not a
    // label is taken to be the dot, which reads a flag instead.
    if (dynamic_cast<Gtk::Label*>(&mark)) {
        mark.set_opacity(isActive ? 1.0 : 0.55);
        return;
    }
    // The flag is stored as a pointer: 1 for active, null for inactive. The draw function only
    // tests for null, so a redraw is enough to change the look.
    g_object_set_data(G_OBJECT(mark.gobj()), markActiveKey, GINT_TO_POINTER(isActive));
    mark.queue_draw();
}

// The kind of mark is fixed when it is made. A Space that gains or loses its emoji, or changes
// colour, needs a new mark, which updateSpace supplies by making a new button.
Gtk::Widget* spaceMark(const BrowserSpace& space, bool isActive) {
    if (auto emoji = space.iconEmoji()) {
        auto* label = Gtk::make_managed<Gtk::Label>(*emoji);
        showMarkActive(*label, isActive);
        return label;
    }
    auto* dot = Gtk::make_managed<Gtk::DrawingArea>();
    dot->set_content_width(16);
    dot->set_content_height(16);
    // The colour is worked out once and captured by value, so drawing never reaches back to the
    // Space, which is only a reference here.
    const Gdk::RGBA tint = identityColor(space.themeColorHex);
    // It reads its look as it draws, so a switch only redraws it.
    dot->set_draw_func([tint, dot](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        const bool isActive = g_object_get_data(G_OBJECT(dot->gobj()), markActiveKey) != nullptr;
        const double cx = width / 2.0, cy = height / 2.0;
        if (isActive) {
            cr->set_source_rgba(tint.get_red(), tint.get_green(), tint.get_blue(), 0.28);
            // A stroke of 5 on a radius of 8 covers 5.5 to 10.5 from the centre. The active dot
            // has a radius of 4, so a clear ring of 1.5 stays between dot and halo.
            cr->set_line_width(5);
            cr->arc(cx, cy, 8, 0, 2 * std::numbers::pi);
            cr->stroke();
        }
        cr->set_source_rgba(tint.get_red(), tint.get_green(), tint.get_blue(), isActive ? 1.0 : 0.5);
        cr->arc(cx, cy, isActive ? 4 : 3.5, 0, 2 * std::numbers::pi);
        cr->fill();
    });
    // Sets the flag before the first drawing, which would otherwise find none and paint the dot as
    // inactive.
    showMarkActive(*dot, isActive);
    return dot;
}

} // namespace

// Lays out the strip and connects it to the stores, but makes no Space buttons: the row stays
// empty until update is called. With a private store neither the scrolling area nor its row is
// made, and the null checks in update, updateSpace and revealActive rely on that.
SpaceSwitcherView::SpaceSwitcherView(BrowserWindowModel& model,
                                     std::function<void(const Uuid&)> onSelectSpace)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), store_(model.store()), popovers_(model.popovers()),
      setup_(model.spaceSetup()), palette_(model.palette()), onSelectSpace_(std::move(onSelectSpace)) {
    installSpaceThemeStyle();
    set_name("sidebar-space-strip");
    add_css_class("sidebar-space-strip");
    set_size_request(-1, int(SidebarLayout::spaceSwitcherHeight));
    // Comes first for two reasons: the order of appending is the order on screen, and
    // syncDownloads below needs the popover and the ring made here.
    makeDownloadsButton();
    if (store_.isPrivate()) {
        auto* gap = Gtk::make_managed<Gtk::Box>();
        // The empty box takes the spare width and so pushes the new tab button to the far end.
        gap->set_hexpand(true);
        append(*gap);
        makeNewTabButton();
    } else {
        spaceArea_ = Gtk::make_managed<Gtk::ScrolledWindow>();
        spaceArea_->set_name("space-switcher-strip");
        // Scrolls sideways when the buttons do not fit, without a scroll bar.
        spaceArea_->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
        // The area takes the width left between the two fixed buttons, and the row is centred in
        // it while it fits.
        spaceArea_->set_hexpand(true);
        spaceArea_->set_size_request(-1, 28);
        spaceArea_->set_propagate_natural_height(true);
        spaceRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        spaceRow_->set_halign(Gtk::Align::CENTER);
        spaceRow_->set_valign(Gtk::Align::CENTER);
        spaceArea_->set_child(*spaceRow_);
        append(*spaceArea_);
        initialTourPopover(*spaceArea_, InitialTourTip::spaces, model, TourArrowEdge::leading);
        makeAddSpaceButton();
    }
    // After the flag has changed: the store's will-change signal comes before,
    // when the popover would follow the value it is leaving.
    storeConnection_ =
        popovers_.isDownloadsPopoverPresented.signalChanged().connect([this] { syncDownloads(); });
    downloadsConnection_ = store_.downloadsStore().signalChanged().connect([this] { syncDownloads(); });
    // A running download's progress moves the ring; its row follows by itself.
    progressConnection_ =
        store_.downloadsStore().signalItemProgressed().connect([this](const Uuid&) { showRingProgress(); });
    // The signals report later changes only, so the state the stores already have is shown here.
    syncDownloads();
}

// The click gesture sits on the window and the connections on the stores, and their handlers hold
// this view. They are cut here so that none of them runs on a destroyed strip.
SpaceSwitcherView::~SpaceSwitcherView() {
    stopWatchingClicks();
    storeConnection_.disconnect();
    downloadsConnection_.disconnect();
    progressConnection_.disconnect();
}

// Rebuilds the whole row in the store's order, as needed when Spaces are added, removed or moved.
// For a change of the active Space showActive is enough, and it keeps the buttons, with any menu
// open on them.
void SpaceSwitcherView::update(const Uuid& displayedActiveSpaceID) {
    if (!spaceRow_)
        return;
    while (auto* child = spaceRow_->get_first_child())
        spaceRow_->remove(*child);
    // The map holds plain pointers to buttons the row has just let go, so it is emptied before
    // anything can look one up.
    spaceButtons_.clear();
    shownActiveSpaceID_ = displayedActiveSpaceID;
    for (const auto& space : store_.spaces()) {
        auto* button = makeSpaceButton(space, space.id == displayedActiveSpaceID);
        spaceButtons_[space.id] = button;
        spaceRow_->append(*button);
    }
    revealActive();
}

// Replaces the button of one Space where it stands, for a change of name, icon or colour. The
// active id and the scroll position stay as they are. An id that is not in both the strip and the
// store is ignored.
void SpaceSwitcherView::updateSpace(const Uuid& spaceID) {
    auto shown = spaceButtons_.find(spaceID);
    const auto& spaces = store_.spaces();
    auto space =
        std::find_if(spaces.begin(), spaces.end(), [&](const BrowserSpace& s) { return s.id == spaceID; });
    if (!spaceRow_ || shown == spaceButtons_.end() || space == spaces.end())
        return;
    auto* button = makeSpaceButton(*space, spaceID == shownActiveSpaceID_);
    // The old button marks the place, so it goes only after the new one is in: A, B, C becomes A,
    // B, B2, C and then A, B2, C.
    spaceRow_->insert_child_after(*button, *shown->second);
    spaceRow_->remove(*shown->second);
    shown->second = button;
}

void SpaceSwitcherView::showActive(const Uuid& displayedActiveSpaceID) {
    if (shownActiveSpaceID_ == displayedActiveSpaceID)
        return;
    // Keeps the id being left while storing the new one. It is empty when no Space was shown as
    // active before, and the loop then skips it.
    const auto left = std::exchange(shownActiveSpaceID_, displayedActiveSpaceID);
    // The two buttons stay and change their look.
    for (const auto& id : {left, std::optional(displayedActiveSpaceID)}) {
        if (!id)
            continue;
        // A Space without a button, such as one added since the last update, is passed over. The
        // new active id is stored all the same, so the next update of the row is not needed to
        // remember it.
        auto shown = spaceButtons_.find(*id);
        if (shown == spaceButtons_.end())
            continue;
        auto* button = dynamic_cast<Gtk::Button*>(shown->second);
        const bool active = *id == displayedActiveSpaceID;
        setCssClass(*shown->second, "active", active);
        // The button's child is the mark from spaceMark, so the look changes without making the
        // widget again.
        if (button && button->get_child())
            showMarkActive(*button->get_child(), active);
    }
    revealActive();
}

// Scrolls the row just far enough to bring the active button into view, and does nothing if it is
// already there.
void SpaceSwitcherView::revealActive() {
    if (!spaceArea_)
        return;
    // A button made just now has its place only after the next layout.
    revealTick_.start(*spaceArea_, [this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // The button is looked up on each frame, not captured, because update or updateSpace may
        // have replaced it since the start. If it is gone the waiting ends.
        auto shown = shownActiveSpaceID_ ? spaceButtons_.find(*shownActiveSpaceID_) : spaceButtons_.end();
        if (shown == spaceButtons_.end())
            return false;
        graphene_rect_t bounds;
        // No width yet means no layout yet, so the callback asks for another frame.
        if (shown->second->get_width() <= 0 ||
            !gtk_widget_compute_bounds(shown->second->gobj(), GTK_WIDGET(spaceRow_->gobj()), &bounds))
            return true;
        auto scroll = spaceArea_->get_hadjustment();
        const double start = bounds.origin.x, end = start + bounds.size.width;
        // With a page of 100 scrolled to 50, a button from 140 to 174 ends beyond 150, so the
        // value becomes 174 - 100 = 74. A button starting at 20 sets it to 20, and one from 60 to
        // 94 leaves it alone.
        if (start < scroll->get_value())
            scroll->set_value(start);
        else if (end > scroll->get_value() + scroll->get_page_size())
            scroll->set_value(end - scroll->get_page_size());
        return false;
    });
}

// The one place a Space button is made.
Gtk::Widget* SpaceSwitcherView::makeSpaceButton(const BrowserSpace& space, bool isActive) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    buttonTreatment(*button, ButtonTreatment::plain);
    button->add_css_class("space-strip-button");
    button->add_css_class("space-button");
    setCssClass(*button, "active", isActive);
    button->set_size_request(34, 28);
    button->set_child(*spaceMark(space, isActive));
    shortcutTooltip(*button, space.name, SpaceStripActions::switchShortcutKeys(store_.spaces(), space.id));
    setAccessibleLabel(*button, space.name);
    button->set_name("space-button-" + sidebarAccessibilitySlug(space.name));
    // The id is captured by value, because the Space passed in is a reference that the button can
    // outlive.
    button->signal_clicked().connect([this, id = space.id] {
        if (onSelectSpace_)
            onSelectSpace_(id);
    });
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    // The menu gets a copy of the Space as it was when the button was made, which is why a renamed
    // Space needs a new button. The coordinates are dropped, as the menu hangs on the button and
    // not at the pointer.
    click->signal_pressed().connect(
        [this, button, space](int, double, double) { showSpaceMenu(*button, space); });
    button->add_controller(click);
    handleItemKeys(*button, {}, [this, button, space](double, double) { showSpaceMenu(*button, space); });
    // The hook sees a finished button that is not yet in the row, for rebuilt and replaced buttons
    // alike.
    if (onSpaceButtonMade)
        onSpaceButtonMade(*button, space);
    return button;
}

// Builds the menu anew for each opening, so that the actions allowed match the Spaces as they are
// now. Actions not allowed are disabled but stay listed.
void SpaceSwitcherView::showSpaceMenu(Gtk::Widget& button, const BrowserSpace& space) {
    const auto availability = SpaceStripActions::menuAvailability(store_.spaces(), space.id);
    auto group = Gio::SimpleActionGroup::create();
    group->add_action("edit", [this, id = space.id] { setup_.beginSpaceEditing(id); });
    group->add_action("move-left", [this, id = space.id] { store_.moveSpace(id, -1); })
        ->set_enabled(availability.canMoveLeft);
    group->add_action("move-right", [this, id = space.id] { store_.moveSpace(id, 1); })
        ->set_enabled(availability.canMoveRight);
    group->add_action("new", [this] { setup_.beginSpaceCreation(); });
    // Captures the whole Space, not just the id, because the alert also shows its name.
    group->add_action("delete", [this, space] { confirmDelete(space); })->set_enabled(availability.canDelete);
    // The prefix has to match the "space." in the menu entries below, or they would find no
    // action. Inserting the group again replaces the one from an earlier opening.
    button.insert_action_group("space", group);

    auto menu = Gio::Menu::create();
    auto first = Gio::Menu::create();
    first->append(tr("Edit Space..."), "space.edit");
    auto moves = Gio::Menu::create();
    moves->append(tr("Move Space Left"), "space.move-left");
    moves->append(tr("Move Space Right"), "space.move-right");
    auto last = Gio::Menu::create();
    last->append(tr("New Space"), "space.new");
    last->append(tr("Delete Space"), "space.delete");
    // Separate sections make the menu draw dividers between editing, moving, and creating or
    // deleting.
    menu->append_section(first);
    menu->append_section(moves);
    menu->append_section(last);
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    popover->set_name("space-context-menu");
    popover->set_position(Gtk::PositionType::TOP);
    // The menu goes with its button, when the strip redraws or after it closes.
    popUpPopover(button, *popover);
}

// Only asks; the deletion itself happens in finishDelete. The Space is copied into deletingSpace_
// because the dialog does not block and the strip may be rebuilt before the answer.
void SpaceSwitcherView::confirmDelete(const BrowserSpace& space) {
    deletingSpace_ = space;
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    deleteAlert_ = std::make_unique<Gtk::MessageDialog>(tr("Delete Space"), false, Gtk::MessageType::WARNING,
                                                        Gtk::ButtonsType::NONE, true);
    if (window)
        deleteAlert_->set_transient_for(*window);
    deleteAlert_->set_name("space-delete-alert");
    deleteAlert_->set_secondary_text(SpaceStripActions::deleteMessage(space.name));
    deleteAlert_->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    auto* remove = deleteAlert_->add_button(tr("Delete"), Gtk::ResponseType::ACCEPT);
    remove->add_css_class("destructive-action");
    remove->set_name("space-delete-confirm");
    // Enter therefore cancels, and deleting takes a deliberate choice.
    deleteAlert_->set_default_response(Gtk::ResponseType::CANCEL);
    // Any response but Accept counts as no, including closing the dialog without pressing a
    // button.
    deleteAlert_->signal_response().connect(
        [this](int response) { finishDelete(response == int(Gtk::ResponseType::ACCEPT)); });
    deleteAlert_->present();
}

// Both answers end here. Taking the Space out of deletingSpace_ also empties it, so a second
// response would delete nothing.
void SpaceSwitcherView::finishDelete(bool confirmed) {
    // The Space the alert presented, whatever is selected by now.
    auto space = std::exchange(deletingSpace_, std::nullopt);
    if (confirmed && space)
        store_.deleteSpace(space->id);
    // The alert disappears at once, while the idle callback holds the object and frees it
    // afterwards. It is held by a shared pointer because the callback has to be copyable, which a
    // unique pointer is not.
    if (deleteAlert_) {
        deleteAlert_->hide();
        // Not while its own response signal is still running.
        Glib::signal_idle().connect_once(
            [alert = std::shared_ptr<Gtk::MessageDialog>(std::move(deleteAlert_))] {});
    }
}

void SpaceSwitcherView::openDownloadsFolder() {
    // Gives up only if both checks fail: a downloads directory set for the user is enough, and so
    // is a path that already exists as a directory.
    if (!Paths::hasUserDownloadsDirectory() && !std::filesystem::is_directory(Paths::downloadsDirectory()))
        return;
    FileOpening::openFolder(Paths::downloadsDirectory());
}

void SpaceSwitcherView::makeDownloadsButton() {
    downloadsButton_ = stripButton("arrow.down.to.line.compact", 15.5, tr("Downloads"));
    downloadsButton_->set_name("space-strip-downloads");
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    // Replaces the plain symbol that stripButton put in with the same symbol at the same size, now
    // in an overlay that can carry the ring.
    overlay->set_child(*Gtk::make_managed<SymbolImage>("arrow.down.to.line.compact", 16));
    progressRing_ = Gtk::make_managed<Gtk::DrawingArea>();
    progressRing_->set_content_width(23);
    progressRing_->set_content_height(23);
    progressRing_->set_halign(Gtk::Align::CENTER);
    progressRing_->set_valign(Gtk::Align::CENTER);
    // The ring lies over the symbol, so it lets the pointer through to what is below.
    progressRing_->set_can_target(false);
    progressRing_->set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        if (!ringProgress_)
            return;
        auto accent = InterfaceStyle::color(InterfaceStyle::schemeOf(*progressRing_), "accent");
        cr->set_source_rgba(accent.get_red(), accent.get_green(), accent.get_blue(), 1);
        cr->set_line_width(2);
        cr->set_line_cap(Cairo::Context::LineCap::ROUND);
        // Minus a quarter turn puts the start at the top, and the arc runs clockwise: 0.25 ends at
        // three o'clock. The floor of 0.06 keeps about 22 degrees visible at the very start.
        // Radius 10.5 plus half the line width gives 11.5, exactly half of the 23 pixel area.
        const double start = -std::numbers::pi / 2;
        cr->arc(width / 2.0, height / 2.0, 10.5, start,
                start + 2 * std::numbers::pi * std::max(*ringProgress_, 0.06));
        cr->stroke();
    });
    overlay->add_overlay(*progressRing_);
    downloadsButton_->set_child(*overlay);
    // The click only flips the flag; its change signal runs syncDownloads, which opens or closes
    // the popover.
    downloadsButton_->signal_clicked().connect(
        [this] { popovers_.setDownloadsPopoverPresented(!popovers_.isDownloadsPopoverPresented()); });
    downloadsPopover_ = Gtk::make_managed<Gtk::Popover>();
    downloadsPopover_->set_parent(*downloadsButton_);
    // A popover attached with set_parent is not a managed child of the button and has to be
    // detached before the button goes. The null pointer then tells showRingProgress and
    // syncDownloads to do nothing.
    downloadsButton_->signal_destroy().connect([this] {
        takeDownPopover(*downloadsPopover_);
        downloadsPopover_ = nullptr;
    });
    downloadsPopover_->set_position(Gtk::PositionType::TOP);
    downloadsPopover_->add_css_class("downloads");
    // The popover can also close by itself, on Escape or a click outside, and then the flag has to
    // follow. If the flag caused the closing it is already false and is not written again. The
    // watch ends from idle because the closing may come from within the gesture's own handler.
    downloadsPopover_->signal_closed().connect([this] {
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &SpaceSwitcherView::stopWatchingClicks));
        if (popovers_.isDownloadsPopoverPresented())
            popovers_.setDownloadsPopoverPresented(false);
    });
    append(*downloadsButton_);
}

void SpaceSwitcherView::showRingProgress() {
    if (!downloadsPopover_)
        return;
    const auto progress = store_.downloadsStore().activeProgress();
    // Visibility is compared as well as progress: a new ring is visible while there is no progress
    // yet, and without that check it would never be hidden.
    if (progress == ringProgress_ && progressRing_->get_visible() == progress.has_value())
        return;
    ringProgress_ = progress;
    progressRing_->set_visible(ringProgress_.has_value());
    progressRing_->queue_draw();
}

// Brings the button and popover into line with the flag. It acts only where flag and screen
// differ, so the many download signals that lead here do not rebuild an open popover.
void SpaceSwitcherView::syncDownloads() {
    if (!downloadsPopover_)
        return;
    showRingProgress();
    const bool presented = popovers_.isDownloadsPopoverPresented();
    setCssClass(*downloadsButton_, "selected", presented);
    if (presented && !downloadsPopover_->get_visible()) {
        // Built afresh on every opening; the folder is read again.
        downloadsView_ = Gtk::make_managed<DownloadsPopoverView>(store_.downloadsStore(), [this] {
            // The popover is closed first, so it is not left open over the folder's window.
            popovers_.setDownloadsPopoverPresented(false);
            openDownloadsFolder();
        });
        downloadsView_->listRecentFiles();
        downloadsPopover_->set_child(*downloadsView_);
        fitDownloadsPopover();
        // Opened by a new download, it takes neither the keys of someone
        // typing in the page nor the next click, which closes it and goes on.
        const bool unasked = popovers_.takeDownloadsOpeningUnasked();
        // Has to be set before the popup, since autohide decides whether the popover grabs input
        // as it opens.
        downloadsPopover_->set_autohide(!unasked);
        if (get_mapped()) {
            downloadsPopover_->popup();
            if (unasked)
                closeDownloadsOnNextClick();
        }
    } else if (!presented && downloadsPopover_->get_visible()) {
        // This sets off the closed handler, which finds the flag already false and only ends the
        // click watch.
        downloadsPopover_->popdown();
    }
}

void SpaceSwitcherView::fitDownloadsPopover() {
    // It opens upwards from the button: the room is what lies above it in
    // the window, less the popover's arrow and frame.
    static constexpr int popoverFrame = 24;
    graphene_point_t top{0, 0}, inWindow{0, 0};
    auto* window = get_root() ? dynamic_cast<Gtk::Widget*>(get_root()) : nullptr;
    // Turns the button's top left corner into window coordinates. Without a window there is
    // nothing to measure, and the view keeps its own size.
    if (!window || !gtk_widget_compute_point(GTK_WIDGET(downloadsButton_->gobj()), GTK_WIDGET(window->gobj()),
                                             &top, &inWindow))
        return;
    // With the button 600 pixels below the window's top, the view is given 600 - 24 = 576.
    downloadsView_->fitWithin(int(inWindow.y) - popoverFrame);
}

// Stands in for autohide when the popover opened unasked: a press in the window or the loss of its
// focus clears the flag. An earlier watch is dropped first, so at most one gesture is on the
// window.
void SpaceSwitcherView::closeDownloadsOnNextClick() {
    stopWatchingClicks();
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window)
        return;
    // Without its grab the popover would stay over whatever window comes to
    // the front: it goes with its window's focus, as a grabbing one does.
    // A row's own menu, opened inside it, takes the focus for a while too.
    unaskedWindowActive_ = window->property_is_active().signal_changed().connect([this, window] {
        if (window->is_active())
            return;
        // Waits 300 ms and looks again, because the focus may have come back by then. Tracking
        // this view cancels the call if the view is destroyed in the meantime.
        Glib::signal_timeout().connect_once(sigc::track_obj(
                                                [this, window] {
                                                    // An empty unaskedClick_ means the watch has ended,
                                                    // so a late timeout cannot close a popover opened
                                                    // since by a click.
                                                    if (unaskedClick_ && !window->is_active() &&
                                                        !contextMenuOpenWithin(*downloadsPopover_) &&
                                                        popovers_.isDownloadsPopoverPresented())
                                                        popovers_.setDownloadsPopoverPresented(false);
                                                },
                                                *this),
                                            300);
    });
    unaskedClick_ = Gtk::GestureClick::create();
    // Zero stands for any mouse button, where the default is the primary one only.
    unaskedClick_->set_button(0);
    // In the capture phase the window sees the press before the widget under the pointer. The
    // gesture does not claim it, so the press still does its normal work there.
    unaskedClick_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    unaskedClick_->signal_pressed().connect([this, window](int, double x, double y) {
        // A press on the button itself toggles the popover closed as it is.
        auto* target = window->pick(x, y);
        // Closing here as well would set the flag to false before the button's click flips it, and
        // the popover would open again.
        const bool onButton =
            target && (target == downloadsButton_ || target->is_ancestor(*downloadsButton_));
        // The gesture cannot be taken off the window while its own handler runs, so that is left
        // to idle.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &SpaceSwitcherView::stopWatchingClicks));
        if (!onButton && popovers_.isDownloadsPopoverPresented())
            popovers_.setDownloadsPopoverPresented(false);
    });
    window->add_controller(unaskedClick_);
}

// May be called at any time, also with no watch running. Resetting the gesture is what marks the
// watch as over for the focus timeout.
void SpaceSwitcherView::stopWatchingClicks() {
    unaskedWindowActive_.disconnect();
    if (!unaskedClick_)
        return;
    if (auto* widget = unaskedClick_->get_widget())
        widget->remove_controller(unaskedClick_);
    unaskedClick_.reset();
}

void SpaceSwitcherView::makeAddSpaceButton() {
    addSpaceButton_ = stripButton("plus", 18, tr("New Space"));
    addSpaceButton_->set_name("space-strip-add");
    actionMenu_ = Gtk::make_managed<Gtk::Popover>();
    actionMenu_->set_parent(*addSpaceButton_);
    // As with the downloads popover, the menu is attached with set_parent and has to be detached
    // before its button goes.
    addSpaceButton_->signal_destroy().connect([this] {
        takeDownPopover(*actionMenu_);
        actionMenu_ = nullptr;
    });
    actionMenu_->set_position(Gtk::PositionType::TOP);
    actionMenu_->set_name("space-action-menu");
    actionMenu_->add_css_class("space-action-menu");
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    rows->set_size_request(190, -1);
    // Makes one menu row; the title serves both as the visible label and as the accessible name.
    // The action is moved into the click handler, which owns it from then on.
    auto row = [this, rows](const std::string& title, const std::string& symbol, const std::string& name,
                            std::function<void()> action) {
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        content->append(*Gtk::make_managed<SymbolImage>(symbol, 15));
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        label->set_xalign(0);
        label->set_hexpand(true);
        content->append(*label);
        auto* button = Gtk::make_managed<Gtk::Button>();
        buttonTreatment(*button, ButtonTreatment::plain);
        button->add_css_class("space-action-row");
        button->set_name(name);
        button->set_child(*content);
        setAccessibleLabel(*button, title);
        // Each row closes the menu before its action opens anything.
        button->signal_clicked().connect([this, action = std::move(action)] {
            actionMenu_->popdown();
            action();
        });
        rows->append(*button);
    };
    row(BrowserCommandTitles::createSpace(), "square.on.square", "space-action-create",
        [this] { setup_.beginSpaceCreation(); });
    row(tr("New Folder"), "folder", "space-action-folder",
        [this] { store_.createFolder(tr("New Folder"), std::nullopt); });
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->set_margin_top(5);
    divider->set_margin_bottom(5);
    rows->append(*divider);
    // The store offers a toggle, so the check keeps this row from closing a split that is already
    // displayed.
    row(tr("New Split"), "rectangle.split.2x1", "space-action-split", [this] {
        if (!store_.isSplitViewDisplayed())
            store_.toggleSplitView();
    });
    row(BrowserCommandTitles::newTab(), "plus", "space-action-new-tab",
        [this] { palette_.openNewTabCommandPalette(); });
    actionMenu_->set_child(*rows);
    // The highlight follows the menu and not the click, so it also goes when the menu is closed by
    // Escape, a click outside or a chosen row.
    actionMenu_->signal_show().connect([this] { addSpaceButton_->add_css_class("active"); });
    actionMenu_->signal_closed().connect([this] { addSpaceButton_->remove_css_class("active"); });
    addSpaceButton_->signal_clicked().connect([this] {
        if (actionMenu_->get_visible())
            actionMenu_->popdown();
        else
            actionMenu_->popup();
    });
    append(*addSpaceButton_);
}

// Takes the place of the add button in a private window. With no Spaces to create, it opens the
// new tab palette directly instead of a menu.
void SpaceSwitcherView::makeNewTabButton() {
    auto* button = stripButton("plus", 18, BrowserCommandTitles::newTab());
    button->set_name("space-strip-new-tab");
    button->signal_clicked().connect([this] { palette_.openNewTabCommandPalette(); });
    append(*button);
}

} // namespace orvane::views
