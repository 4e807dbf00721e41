/*
 * Shows browsing history as a two-column tree with search, a context menu, deletion and paging.
 * The store holds the visits, search text and selection; its change signal runs storeChanged,
 * which rebuilds the rows if needed, then copies the selection to the table and chooses between
 * table and empty state. User input goes the other way, from the widgets to the store, and
 * syncingSelection_ keeps the view's own selection changes from being taken for the user's. Work
 * that depends on where rows lie waits for the frame clock. appear() starts the loading.
 */
#include "views/history/HistoryView.h"

#include "models/CalendarDays.h"
#include "models/DisplayTitle.h"
#include "models/HistorySection.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "services/persistence/ChangeAuthor.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowserCommandBinding.h"
#include "stores/BrowsingDataService.h"
#include "views/history/HistoryAlert.h"
#include "views/history/HistoryTableNode.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/Spinner.h"
#include "views/ui/SymbolImage.h"

#include <gdkmm/frameclock.h>
#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/bitset.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/layoutmanager.h>
#include <gtkmm/root.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/treeexpander.h>

#include <algorithm>
#include <unordered_set>

namespace orvane::views {

namespace {

// White space only, or nothing.
bool isBlank(const std::string& text) {
    // Glib::ustring searches by character, so the no-break space and the line and paragraph
    // separators match as whole characters, not as single bytes. Empty text finds nothing either
    // and counts as blank.
    return Glib::ustring(text).find_first_not_of(" \t\n\r\f\v\u00a0\u2028\u2029") == Glib::ustring::npos;
}

// The tree model hands out TreeListRow wrappers, and the node is the wrapper's item. A bare node
// is accepted too; null or another type gives null.
Glib::RefPtr<HistoryTableNode> nodeOf(const Glib::RefPtr<Glib::ObjectBase>& item) {
    if (auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(item))
        return std::dynamic_pointer_cast<HistoryTableNode>(row->get_item());
    return std::dynamic_pointer_cast<HistoryTableNode>(item);
}

// A column's cell content, whatever it holds, asks for the column's least
// and ideal widths: the table shares its width out between those.
class ColumnWidthLayout : public Gtk::LayoutManager {
public:
    // The cell's own padding (6 on each side) lies outside these.
    static constexpr int cellPadding = 12;

    static Glib::RefPtr<ColumnWidthLayout> create(int minimum, int ideal) {
        return Glib::make_refptr_for_instance(new ColumnWidthLayout(minimum, ideal));
    }

protected:
    // Takes the column's widths with the padding and keeps what is left for the content: 240 and
    // 760 for the address column become 228 and 748.
    ColumnWidthLayout(int minimum, int ideal)
        : Glib::ObjectBase("OrvaneHistoryColumnWidthLayout"), minimum_(minimum - cellPadding),
          ideal_(ideal - cellPadding) {}
    // Heights pass through from the child; only widths are changed. The child's own natural width
    // is dropped, so a long title does not widen its column. In the website column (248 and 548
    // inside the padding) a child with a minimum of 100 reports 248 and 548, and one with 600
    // reports 600 and 600, since natural may not be less than minimum.
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        const Gtk::Widget* child = widget.get_first_child();
        if (!child)
            return;
        child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = std::max(minimum, minimum_);
            natural = std::max(minimum, ideal_);
        }
    }
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override {
        if (auto* child = const_cast<Gtk::Widget*>(widget.get_first_child()))
            child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }

private:
    int minimum_;
    int ideal_;
};

// A cell's content in the column's widths.
Gtk::Box* columnCell(Gtk::Widget& content, int minimum, int ideal) {
    // The layout measures and places only the first child, so a cell holds exactly one. The bind
    // handlers also reach the content through that first child.
    auto* cell = Gtk::make_managed<Gtk::Box>();
    cell->set_layout_manager(ColumnWidthLayout::create(minimum, ideal));
    cell->append(content);
    return cell;
}

// The expander of the row the keyboard is on: the row's own key bindings
// never see the keys, the focus being on the row, not in its cell.
Gtk::TreeExpander* expanderInSubtree(Gtk::Widget& widget) {
    // Depth first and starting with the widget itself; the first expander found is returned.
    if (auto* expander = dynamic_cast<Gtk::TreeExpander*>(&widget))
        return expander;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = expanderInSubtree(*child))
            return found;
    return nullptr;
}

// Climbs from the focused widget towards the table and searches downwards at each step. From an
// address cell the first step finds nothing, as the expander is in the cell beside it; the next
// steps reach the row, which holds both. Null when the focus is outside the rows.
Gtk::TreeExpander* focusedRowExpander(Gtk::Widget& table) {
    auto* root = table.get_root();
    for (auto* widget = root ? root->get_focus() : nullptr; widget && widget != &table;
         widget = widget->get_parent()) {
        // The list itself holds every row: the keyboard is on none of them.
        if (GTK_IS_LIST_VIEW(widget->gobj()))
            return nullptr;
        if (auto* expander = expanderInSubtree(*widget))
            return expander;
    }
    return nullptr;
}

} // namespace

HistoryView::HistoryView(std::shared_ptr<HistoryRepository> repository, const Uuid& spaceID,
                         std::optional<ClearBrowsingDataPrompt::CurrentSpace> clearScope, Callbacks callbacks)
    : Gtk::Box(Gtk::Orientation::VERTICAL), store_(std::move(repository), spaceID),
      clearScope_(std::move(clearScope)), callbacks_(std::move(callbacks)) {
    set_name("history-view");
    // It takes the keyboard as it shows: a screen reader names it then.
    setAccessibleLabel(*this, tr("History"));
    add_css_class("orvane-surface");
    add_css_class("history-view");
    set_hexpand(true);
    set_vexpand(true);
    buildHeader();
    append(header_);

    emptyState_.set_name("history-empty-state");
    emptyState_.set_valign(Gtk::Align::CENTER);
    emptyState_.set_halign(Gtk::Align::CENTER);
    emptyState_.set_vexpand(true);
    append(emptyState_);

    buildTable();
    append(scroller_);

    auto& center = NotificationCenter::defaultCenter();
    // Callbacks that may run late ask this observer before they touch the view; the destructor
    // ends the lifetime it watches.
    auto alive = lifetime_.observer();
    auto reload = [this, alive](const Notification& notification) {
        // A window's save is of the workspace: reloading would only drop the
        // selection and the pages read beyond the first.
        if (alive.isAlive() && !ChangeAuthor::namesOnlyWindows(notification))
            store_.reload();
    };
    subscriptions_ += center.observe(BrowsingDataService::browsingDataDidClear, reload);
    subscriptions_ += center.observe(PersistenceService::remoteStoreDidChange, reload);
    subscriptions_ += center.observe(BrowserCommandBinding::focusHistorySearchNotification,
                                     [this, alive](const Notification&) {
                                         if (alive.isAlive())
                                             focusSearch();
                                     });

    // The controller sits on the view in the bubble phase, so a focused child sees Escape first
    // and can use it up, as the search field does. Escape counts as handled even without an
    // onDismiss callback.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape)
                return false;
            if (callbacks_.onDismiss)
                callbacks_.onDismiss();
            return true;
        },
        false);
    add_controller(keys);

    actions_ = Gio::SimpleActionGroup::create();
    // The returned handler keeps a reference to the callback, not a copy. That holds because the
    // arguments are members of callbacks_, which live as long as the view; a temporary must not be
    // passed. The visit is read when the action runs, and it is the first in the store's order,
    // not the one clicked.
    auto first = [this](const std::function<void(const HistoryVisit&)>& callback) {
        return [this, &callback] {
            if (!menuVisits_.empty() && callback)
                callback(menuVisits_.front());
        };
    };
    actions_->add_action("open", first(callbacks_.onOpen));
    actions_->add_action("open-in-new-tab", first(callbacks_.onOpenInNewTab));
    actions_->add_action("copy-address", first(callbacks_.onCopyAddress));
    // Takes every visit the menu was opened on, where the three actions above take one.
    actions_->add_action("delete", [this] { deleteVisits(menuVisits_); });
    // The prefix and the names above form the action names that showContextMenu puts in its menu,
    // such as history.open.
    insert_action_group("history", actions_);
    menu_.set_parent(*this);
    // A managed view's destructor runs after its widget is finalized: the
    // menu leaves while it is disposed.
    signal_destroy().connect([this] { takeDownPopover(menu_); });
    subscriptions_.releaseWhenDisposed(*this);
    menu_.set_has_arrow(false);
    menu_.set_name("history-context-menu");
    // A closed menu leaves the focus nowhere in the view, so Escape would
    // no longer reach it. Back on the rows, the keyboard goes on from there.
    menu_.signal_closed().connect([this] {
        // grab_focus tells whether it took the focus, so the view itself is the fallback when the
        // table is hidden or refuses. Nothing is done while the view is off screen.
        if (get_mapped() && !(scroller_.get_visible() && table_.grab_focus()))
            grab_focus();
    });

    // Connected after the header, the models and the table are built, as storeChanged uses them
    // all. The direct call then shows the store's present state without waiting for a change.
    subscriptions_ += store_.signalChanged().connect([this] { storeChanged(); });
    storeChanged();
}

HistoryView::~HistoryView() {
    // Ended first, so that idle callbacks and an alert still open find the view gone.
    lifetime_.end();
    takeDownPopover(menu_);
}

void HistoryView::buildHeader() {
    header_.set_name("history-header");
    header_.set_margin_start(20);
    header_.set_margin_end(20);
    header_.set_margin_top(16);
    header_.set_margin_bottom(14);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("History"));
    title->add_css_class("title-1");
    title->set_xalign(0);
    title->set_hexpand(true);
    title->set_margin_end(24);
    header_.append(*title);
    // Without a current Space there is no button and storeChanged skips it.
    if (clearScope_) {
        clearButton_ = Gtk::make_managed<Gtk::Button>(tr("Clear History…"));
        clearButton_->set_name("history-clear-button");
        clearButton_->signal_clicked().connect([this] {
            if (callbacks_.onClearHistory)
                callbacks_.onClearHistory(*this, clearScope_);
        });
        header_.append(*clearButton_);
    }
    search_.set_name("history-search-field");
    // GtkSearchEntry is no GtkEntry: the property, not the entry call.
    search_.set_property("placeholder-text", Glib::ustring(tr("Search")));
    // 180 wide: the text asks for no more than the least.
    gtk_editable_set_width_chars(GTK_EDITABLE(search_.gobj()), 1);
    gtk_editable_set_max_width_chars(GTK_EDITABLE(search_.gobj()), 1);
    search_.set_size_request(180, -1);
    search_.set_hexpand(false);
    setAccessibleLabel(search_, tr("Search History"));
    // Every keystroke goes to the store, whose own pause decides when to search.
    search_.signal_changed().connect([this] { store_.setSearchText(search_.get_text()); });
    // Escape takes back the search first, as the desktop's search fields do;
    // from an empty field it closes History.
    search_.signal_stop_search().connect([this] {
        // Clearing the field raises its changed signal, which passes the empty text on to the
        // store. With "abc" typed, the first Escape empties the field and the second closes
        // History.
        if (!search_.get_text().empty())
            search_.set_text("");
        else if (callbacks_.onDismiss)
            callbacks_.onDismiss();
    });
    header_.append(search_);
}

// Stacks three models: roots_ holds the top-level rows, tree_ adds the visits of the open days,
// and selection_ tracks the selection over that flattened list. Positions elsewhere in the view
// count flattened rows and are not indexes into roots_: with a first day open on three visits, the
// second day is root 1 but position 4.
void HistoryView::buildTable() {
    roots_ = Gio::ListStore<HistoryTableNode>::create();
    // The two flags at the end turn off passthrough and autoexpand. Without passthrough the items
    // come wrapped in TreeListRow, which the expanders need; without autoexpand a day starts
    // closed until rebuildRows or the user opens it.
    tree_ = Gtk::TreeListModel::create(
        roots_,
        [](const Glib::RefPtr<Glib::ObjectBase>& item) -> Glib::RefPtr<Gio::ListModel> {
            // No child model marks a row as a leaf, so visits and the paging row cannot be opened.
            // A day's children come from the visits its node carries, not from the store.
            auto node = std::dynamic_pointer_cast<HistoryTableNode>(item);
            if (!node || node->kind() != HistoryTableNode::Kind::day)
                return {};
            auto children = Gio::ListStore<HistoryTableNode>::create();
            for (const auto& visit : node->dayVisits())
                children->append(HistoryTableNode::visit(visit));
            return children;
        },
        false, false);
    selection_ = Gtk::MultiSelection::create(tree_);
    selection_->signal_selection_changed().connect([this](guint, guint) { syncSelectionFromTable(); });

    table_.set_model(selection_);
    table_.set_name("history-table");
    table_.set_reorderable(false);
    table_.add_css_class("history-table");

    auto website = Gtk::SignalListItemFactory::create();
    // Runs once for each reusable cell, not for each row. The cell is bound to different rows over
    // time, so the click handlers keep the list item and ask for its position when pressed.
    website->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* symbol = Gtk::make_managed<SymbolImage>("globe", 14);
        auto* title = Gtk::make_managed<Gtk::Label>();
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_xalign(0);
        title->set_hexpand(true);
        auto* spinner = Gtk::make_managed<Spinner>();
        spinner->set_hexpand(true);
        spinner->set_halign(Gtk::Align::CENTER);
        setAccessibleLabel(*spinner, tr("Loading more history"));
        box->append(*symbol);
        box->append(*title);
        box->append(*spinner);
        expander->set_child(*box);
        item->set_child(*columnCell(*expander, 260, 560));
        auto* raw = item.get();
        // Lets putKeyboardOnRow get from a position to a widget. The set holds plain pointers, so
        // teardown must take each one out again.
        websiteItems_.insert(raw);
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_SECONDARY);
        click->signal_pressed().connect([this, raw, expander](int, double x, double y) {
            showContextMenu(raw->get_position(), x, y, *expander);
        });
        expander->add_controller(click);
        toggleOnCtrlClick(*expander, *raw);
    });
    website->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // Walks the widgets in the order setup appended them: column cell, expander, box, then
        // symbol, title and spinner. A change of that order has to be made in both places.
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child()->get_first_child());
        auto* box = dynamic_cast<Gtk::Box*>(expander->get_child());
        auto* symbol = dynamic_cast<SymbolImage*>(box->get_first_child());
        auto* title = dynamic_cast<Gtk::Label*>(symbol->get_next_sibling());
        auto* spinner = dynamic_cast<Spinner*>(title->get_next_sibling());
        auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
        // Gives the expander its indent and arrow; the keyboard handlers also read the row back
        // from it.
        expander->set_list_row(row);
        auto node = nodeOf(item->get_item());
        if (!node)
            return;
        // A cell may have shown another kind of row before, so visibility, spinning and the
        // heading class are set on every bind, in both directions.
        const bool paging = node->kind() == HistoryTableNode::Kind::pagination;
        symbol->set_visible(!paging);
        title->set_visible(!paging);
        spinner->set_visible(paging);
        spinner->set_spinning(paging);
        title->remove_css_class("heading");
        if (node->kind() == HistoryTableNode::Kind::day) {
            symbol->setSymbol("clock");
            title->set_text(node->title());
            title->add_css_class("heading");
            setAccessibleLabel(*expander, node->title());
        } else if (node->kind() == HistoryTableNode::Kind::visit) {
            // A visit node is made only by HistoryTableNode::visit, which fills the record, so it
            // can be read without a test.
            const auto& visit = *node->visitRecord();
            symbol->setSymbol("globe");
            const std::string shown = DisplayTitle::shown(visit.title());
            title->set_text(shown);
            setAccessibleLabel(*expander, tr("{title}, {address}",
                                             {{"title", shown}, {"address", visit.url().absoluteString()}}));
        } else {
            // The paging row on screen: the end of what is loaded is in view.
            // A rebuild binds it for a moment before the day above opens
            // again, and the list binds rows a little beyond its edge, so it
            // loads only once laid out in view, or when scrolled there.
            pagingItem_ = item.get();
            scheduleLoadMoreCheck();
        }
    });
    website->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // Only the cell that is noted clears the note: if the paging row has been bound to another
        // cell meanwhile, that pointer stays.
        if (pagingItem_ == item.get())
            pagingItem_ = nullptr;
    });
    website->signal_teardown().connect(
        [this](const Glib::RefPtr<Gtk::ListItem>& item) { websiteItems_.erase(item.get()); });
    auto websiteColumn = Gtk::ColumnViewColumn::create(tr("Website"), website);
    websiteColumn->set_expand(true);
    websiteColumn->set_resizable(true);
    table_.append_column(websiteColumn);

    auto address = Gtk::SignalListItemFactory::create();
    address->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        item->set_child(*columnCell(*label, 240, 760));
        auto* raw = item.get();
        auto click = Gtk::GestureClick::create();
        click->set_button(GDK_BUTTON_SECONDARY);
        click->signal_pressed().connect([this, raw, label](int, double x, double y) {
            showContextMenu(raw->get_position(), x, y, *label);
        });
        label->add_controller(click);
        toggleOnCtrlClick(*label, *raw);
    });
    address->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = dynamic_cast<Gtk::Label*>(item->get_child()->get_first_child());
        auto node = nodeOf(item->get_item());
        // Reset before the node is looked at: the paging row sets no text here, and a reused cell
        // would still show the previous row's address.
        label->remove_css_class("dim-label");
        label->set_text("");
        if (!node)
            return;
        if (node->kind() == HistoryTableNode::Kind::day) {
            label->set_text(
                trn("{count} item", "{count} items", static_cast<long long>(node->dayVisits().size())));
        } else if (node->kind() == HistoryTableNode::Kind::visit) {
            label->set_text(node->visitRecord()->url().absoluteString());
            label->add_css_class("dim-label");
        }
    });
    auto addressColumn = Gtk::ColumnViewColumn::create(tr("Address"), address);
    addressColumn->set_expand(true);
    addressColumn->set_resizable(true);
    table_.append_column(addressColumn);

    table_.signal_activate().connect([this](guint position) { activate(position); });
    // Delete and Backspace act only while the table has the focus, never
    // while the search field is being typed in.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete || keyval == GDK_KEY_BackSpace) {
                // With nothing selected no row will go, and a remembered place would wait for some
                // later rebuild and move the keyboard then.
                if (!store_.selection().empty())
                    rememberKeyboardPlace();
                store_.deleteSelection();
                return true;
            }
            return false;
        },
        false);
    table_.add_controller(keys);
    // Before the list, which takes Left and Right for moving along rows it
    // does not have.
    auto sectionKeys = Gtk::EventControllerKey::create();
    sectionKeys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    sectionKeys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            const bool menu = isContextMenuKey(keyval, state);
            const bool open = keyval == GDK_KEY_Right || keyval == GDK_KEY_plus || keyval == GDK_KEY_KP_Add ||
                              keyval == GDK_KEY_asterisk || keyval == GDK_KEY_KP_Multiply;
            const bool close =
                keyval == GDK_KEY_Left || keyval == GDK_KEY_minus || keyval == GDK_KEY_KP_Subtract;
            // Every other key goes on to the list untouched.
            if (!menu && !open && !close)
                return false;
            auto* expander = focusedRowExpander(table_);
            auto row = expander ? expander->get_list_row() : Glib::RefPtr<Gtk::TreeListRow>();
            if (!row)
                return false;
            // The row's menu, as a secondary click on the row would open it.
            if (menu) {
                // A key press has no pointer position, so the menu points at the middle of the
                // expander: 300 by 24 gives 150, 12.
                showContextMenu(row->get_position(), expander->get_width() / 2.0,
                                expander->get_height() / 2.0, *expander);
                return true;
            }
            // Visits and the paging row leave these keys to the list.
            if (!row->is_expandable())
                return false;
            // Either open or close is true here, so open alone is the new state: Right gives true,
            // Left gives false. The state is set, not toggled, so pressing Right on an open day
            // leaves it open.
            row->set_expanded(open);
            return true;
        },
        false);
    table_.add_controller(sectionKeys);

    auto adjustment = scroller_.get_vadjustment();
    // The value changes on scrolling, the other signal covers the range and page size, as when a
    // day closes or the window grows. Each can bring the paging row into view without a new bind.
    adjustment->signal_value_changed().connect([this] { scheduleLoadMoreCheck(); });
    adjustment->signal_changed().connect([this] { scheduleLoadMoreCheck(); });
    scroller_.set_child(table_);
    scroller_.set_vexpand(true);
    scroller_.set_hexpand(true);
    scroller_.set_name("history-table-scroller");
}

// Puts today among the open days before the first rows arrive; if the start of the day cannot be
// worked out, the set is left empty.
void HistoryView::appear() {
    if (auto today = CalendarDays().startOfDay(std::chrono::system_clock::now()))
        expandedDates_ = {*today};
    else
        expandedDates_.clear();
    // All bits set, a number a revision counter does not reach in practice, so the next
    // storeChanged rebuilds the rows.
    shownRevision_ = ~std::uint64_t(0);
    // The view takes the keyboard as it shows, so Escape closes it without
    // a click into it first. Not the table: its rows are made anew as pages
    // arrive, and a focused row that goes takes the focus with it.
    set_focusable(true);
    // A view not yet on screen waits for its map signal; that handler disconnects itself, so later
    // maps do not take the focus again.
    if (get_mapped())
        grab_focus();
    else
        mapped_ = signal_map().connect([this] {
            mapped_.disconnect();
            grab_focus();
        });
    // Comes last because a change signal may follow at once, and rebuildRows reads the open days
    // and the revision set above.
    store_.load();
}

void HistoryView::focusSearch() {
    search_.grab_focus();
}

// Days are shown while the search is blank, and a search of spaces alone counts as that. Other
// text gives a flat list of visits.
bool HistoryView::isGrouped() const {
    return isBlank(store_.searchText());
}

// Brings the widgets in line with the store after any change. The rows come before the selection,
// which is looked up by position in the new rows.
void HistoryView::storeChanged() {
    if (clearButton_)
        clearButton_->set_sensitive(!store_.isLoading());
    // Compared first because setting the text moves the cursor and raises changed again, which
    // would disturb typing.
    if (std::string(search_.get_text()) != store_.searchText())
        search_.set_text(store_.searchText());
    // Grouping is tested apart from the revision: the search text can turn from blank to not blank
    // while the visits are still the same.
    if (store_.rowsRevision() != shownRevision_ || isGrouped() != shownGrouped_)
        rebuildRows();
    syncSelectionFromStore();
    showContent();
    // The message stays in the store until the alert is answered, and the store may signal again
    // before that. The flag keeps this to one alert at a time.
    if (store_.errorMessage() && !showingError_) {
        showingError_ = true;
        // The alert can be answered after the view is gone.
        auto alive = lifetime_.observer();
        showHistoryAlert(this, "history-error-alert", tr("History Couldn’t Be Updated"),
                         *store_.errorMessage(), [this, alive] {
                             if (!alive.isAlive())
                                 return;
                             showingError_ = false;
                             store_.clearErrorMessage();
                         });
    }
}

// Makes the rows anew from the store while keeping open days, unchanged rows and the keyboard's
// place. The open days must be read before the splice, which drops the old rows and their state
// with them.
void HistoryView::rebuildRows() {
    // The open days follow the user's clicks, kept across rebuilds and searches.
    if (shownGrouped_) {
        for (guint index = 0; index < roots_->get_n_items(); ++index) {
            auto node = roots_->get_item(index);
            // Takes an index among the top-level rows, so open days above do not shift it.
            auto row = tree_->get_child_row(index);
            if (!node || !row || node->kind() != HistoryTableNode::Kind::day)
                continue;
            if (row->get_expanded())
                expandedDates_.insert(node->date());
            else
                expandedDates_.erase(node->date());
        }
    }
    // Updated only now: the loop above needs the grouping of the rows still on screen.
    shownRevision_ = store_.rowsRevision();
    shownGrouped_ = isGrouped();
    // A focused row that goes with the rebuild (the paging row, after End)
    // takes the keyboard out of the table with it.
    auto focusInTable = [this] {
        auto* root = get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        return focus && (focus == &table_ || focus->is_ancestor(table_));
    };
    // Taken before the splice, which may remove the focused row.
    const bool hadFocus = focusInTable();
    // The splice and the opening of days can change the table's selection. Without the flag
    // syncSelectionFromTable would pass that to the store as the user's choice; storeChanged puts
    // the store's selection back afterwards.
    syncingSelection_ = true;
    std::vector<Glib::RefPtr<HistoryTableNode>> nodes;
    if (shownGrouped_) {
        for (const auto& section :
             HistorySection::sections(store_.visits(), std::chrono::system_clock::now()))
            nodes.push_back(HistoryTableNode::day(section));
    } else {
        for (const auto& visit : store_.visits())
            nodes.push_back(HistoryTableNode::visit(visit));
    }
    if (store_.canLoadMore())
        nodes.push_back(HistoryTableNode::loadMoreAfter(store_.visits().size()));
    // Rows that stay as they were are kept, so a page read at the end
    // replaces only the list's tail and the rows in view stay where they are.
    guint kept = 0;
    // Stops at the first difference. Going from A, B, paging to A, B, C, paging keeps 2 rows, as a
    // paging row matches nothing, and replaces the old paging row with C and a new one. A day that
    // gained visits from the new page counts as different and is replaced with all that follows
    // it.
    while (kept < roots_->get_n_items() && kept < nodes.size() &&
           roots_->get_item(kept)->sameRow(*nodes[kept]))
        ++kept;
    roots_->splice(kept, roots_->get_n_items() - kept,
                   std::vector<Glib::RefPtr<HistoryTableNode>>(nodes.begin() + kept, nodes.end()));
    if (shownGrouped_) {
        // Opens the replaced days again; a kept one that is open stays so. Opening adds flattened
        // rows but leaves the top-level indexes alone, so the loop can go on counting.
        for (guint index = 0; index < roots_->get_n_items(); ++index) {
            auto node = roots_->get_item(index);
            if (node && node->kind() == HistoryTableNode::Kind::day && expandedDates_.contains(node->date()))
                if (auto row = tree_->get_child_row(index))
                    row->set_expanded(true);
        }
    }
    // A place is wanted after a deletion. If the keyboard was not in the table, the place is
    // dropped below and the focus stays where it is.
    if (keyboardRowWanted_ && hadFocus) {
        // The view holds the keyboard until the rows are laid out: taking
        // a row before would scroll by heights the list only guesses.
        if (!focusInTable())
            grab_focus();
        returnKeyboardAfterLayout();
    } else {
        keyboardRowWanted_.reset();
        if (hadFocus && !focusInTable())
            table_.grab_focus();
    }
    syncingSelection_ = false;
}

void HistoryView::returnKeyboardAfterLayout() {
    auto clock = get_frame_clock();
    // Without a frame clock there is no layout to wait for, and a handler already connected serves
    // this rebuild too.
    if (!clock || scrollBack_.connected())
        return;
    // The list loses its place with the rows it anchored on; put back in
    // the same frame, before it is drawn, the rows in view stay in view.
    scrollBack_ = ScopedSignalHandler::connect(
        clock->gobj(), "layout", G_CALLBACK(+[](GdkFrameClock*, HistoryView* self) {
            // The clock signals every frame; this handler is for one.
            self->scrollBack_.disconnect();
            self->scroller_.get_vadjustment()->set_value(self->scrolledBefore_);
            // Taking the focus can scroll and ask for a new layout, so it waits until the current
            // one is over. By then the view may be gone or another rebuild may have dropped the
            // place.
            Glib::signal_idle().connect_once([self, alive = self->lifetime_.observer()] {
                if (!alive.isAlive() || !self->keyboardRowWanted_)
                    return;
                // With place 40 wanted, 30 rows left and more to load, the last row (29) takes the
                // keyboard and 40 stays wanted, so the rebuild for the next page tries again. Once
                // there are more than 40 rows, or nothing more to load, the place is forgotten.
                const guint wanted = *self->keyboardRowWanted_;
                // Past the loaded rows the paging row holds it until the next page.
                if (wanted < self->selection_->get_n_items() || !self->store_.canLoadMore())
                    self->keyboardRowWanted_.reset();
                auto* root = self->get_root();
                auto* focus = root ? root->get_focus() : nullptr;
                // If the user has moved to something outside the view since, the keyboard is left
                // there.
                if (focus && (focus == self || focus->is_ancestor(*self)))
                    self->putKeyboardOnRow(wanted);
            });
        }),
        this);
    // Asks for a frame, as the handler runs only when one is drawn.
    clock->request_phase(Gdk::FrameClock::Phase::LAYOUT);
}

// The flattened position of the row with the keyboard, or nothing when the focus is on no row.
std::optional<guint> HistoryView::keyboardRow() {
    auto* expander = focusedRowExpander(table_);
    auto row = expander ? expander->get_list_row() : Glib::RefPtr<Gtk::TreeListRow>();
    return row ? std::optional(row->get_position()) : std::nullopt;
}

// Looks only through the cells that exist at the moment. A row too far out of view to have a cell
// is not found, and the focus stays where it was.
void HistoryView::putKeyboardOnRow(guint position) {
    const guint count = selection_->get_n_items();
    // Also keeps count - 1 below from wrapping round.
    if (count == 0)
        return;
    // When the last of ten rows is deleted, position 9 is past the end and becomes 8.
    position = std::min(position, count - 1);
    for (auto* item : websiteItems_) {
        if (item->get_position() != position || !item->get_child())
            continue;
        // The row holding the cell takes the keyboard, as a click would give it.
        for (Gtk::Widget* widget = item->get_child(); widget && widget != &table_;
             widget = widget->get_parent())
            if (widget->get_parent() && GTK_IS_LIST_VIEW(widget->get_parent()->gobj())) {
                widget->grab_focus();
                return;
            }
    }
}

void HistoryView::showContent() {
    // While a load is running the table stays up, so "No History" does not appear before the
    // answer is known.
    const bool empty = store_.visits().empty() && !store_.isLoading();
    // A hidden table would take the keyboard out of the view with it, and
    // Escape would reach nothing.
    auto* root = get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    // Read before the table is hidden, which is when the focus would go.
    const bool tableHadFocus = empty && focus && (focus == &scroller_ || focus->is_ancestor(scroller_));
    scroller_.set_visible(!empty);
    if (tableHadFocus)
        grab_focus();
    emptyState_.set_visible(empty);
    if (!empty)
        return;
    // The contents depend on the reason for being empty, so they are made anew each time.
    while (auto* child = emptyState_.get_first_child())
        emptyState_.remove(*child);
    std::string symbol = "clock", title = tr("No History"),
                description = tr("Pages you visit will appear here.");
    // A read error comes before the search: a search that failed shows its error, not "No
    // Results".
    if (store_.readErrorMessage()) {
        symbol = "exclamationmark.triangle";
        title = tr("History Couldn’t Be Loaded");
        description = *store_.readErrorMessage();
    } else if (!store_.searchText().empty()) {
        symbol = "magnifyingglass";
        title = tr("No Results");
        description = tr("No history matches your search.");
    }
    emptyState_.append(*Gtk::make_managed<SymbolImage>(symbol, 32));
    auto* heading = Gtk::make_managed<Gtk::Label>(title);
    heading->add_css_class("title-2");
    heading->set_name("history-empty-title");
    emptyState_.append(*heading);
    auto* detail = Gtk::make_managed<Gtk::Label>(description);
    detail->add_css_class("dim-label");
    detail->set_wrap(true);
    detail->set_justify(Gtk::Justification::CENTER);
    emptyState_.append(*detail);
}

// A position past the end gives null, which the callers test for.
Glib::RefPtr<HistoryTableNode> HistoryView::nodeAt(guint position) const {
    return nodeOf(selection_->get_object(position));
}

// Passes the user's selection to the store as visit IDs. Unlike positions, these stay right when
// rows are added or removed.
void HistoryView::syncSelectionFromTable() {
    if (syncingSelection_)
        return;
    std::unordered_set<Uuid> ids;
    std::vector<guint> others;
    auto selected = selection_->get_selection();
    for (guint index = 0; index < selected->get_size(); ++index) {
        const guint position = selected->get_nth(index);
        auto node = nodeAt(position);
        if (node && node->kind() == HistoryTableNode::Kind::visit)
            ids.insert(node->visitRecord()->id());
        else
            others.push_back(position);
    }
    // A day or the paging row never stays selected.
    syncingSelection_ = true;
    // Unselecting raises the selection signal again; the flag set above makes those calls return
    // at once.
    for (guint position : others)
        selection_->unselect_item(position);
    syncingSelection_ = false;
    // The store may answer with a change; syncSelectionFromStore then finds both sides equal and
    // the round trip ends there.
    store_.setSelection(std::move(ids));
}

void HistoryView::syncSelectionFromStore() {
    const auto& wanted = store_.selection();
    std::unordered_set<Uuid> shown;
    auto selected = selection_->get_selection();
    for (guint index = 0; index < selected->get_size(); ++index)
        if (auto node = nodeAt(selected->get_nth(index)); node && node->visitRecord())
            shown.insert(node->visitRecord()->id());
    // Equal sets leave the table alone, which also ends the round trip begun by a click.
    if (shown == wanted)
        return;
    syncingSelection_ = true;
    selection_->unselect_all();
    // Only flattened rows are visited: a wanted visit inside a closed day has no position, so it
    // is not marked here, and the store's selection is left as it is.
    for (guint position = 0; position < selection_->get_n_items(); ++position)
        if (auto node = nodeAt(position);
            node && node->visitRecord() && wanted.contains(node->visitRecord()->id()))
            selection_->select_item(position, false);
    syncingSelection_ = false;
}

// GTK's column view toggles a row twice on Ctrl+click, once for the cell and
// once for the row, so the selection never changed: the cell toggles it once.
void HistoryView::toggleOnCtrlClick(Gtk::Widget& cell, Gtk::ListItem& item) {
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    // The gesture is held as a plain pointer: it owns this handler, and a counted reference in
    // here would keep it alive for good.
    click->signal_pressed().connect([this, raw = &item, gesture = click.get()](int, double, double) {
        using Modifier = Gdk::ModifierType;
        // Other state such as Caps Lock or the pressed button is masked out. Ctrl with Shift
        // leaves two bits, which is not equal to Ctrl alone, so that click stays with the list.
        const auto modifiers =
            gesture->get_current_event_state() & (Modifier::CONTROL_MASK | Modifier::SHIFT_MASK);
        const guint position = raw->get_position();
        auto node = modifiers == Modifier::CONTROL_MASK ? nodeAt(position) : nullptr;
        if (!node || node->kind() != HistoryTableNode::Kind::visit)
            return;
        // Claiming the press keeps the list's own click handling from toggling the row as well.
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        if (selection_->is_selected(position))
            selection_->unselect_item(position);
        else
            selection_->select_item(position, false);
        // The list no longer handles the claimed press, so the table is given the keyboard here
        // and Delete works on the new selection.
        table_.grab_focus();
    });
    cell.add_controller(click);
}

// Asks for one look, after the next frame, at whether the paging row is visible. Several scroll or
// size changes before that frame share the one handler, and without a bound paging row there is
// nothing to look for.
void HistoryView::scheduleLoadMoreCheck() {
    auto clock = get_frame_clock();
    if (!pagingItem_ || !clock || loadMoreCheck_.connected())
        return;
    // After the next paint: a scroll moves the rows only in the next
    // frame's layout.
    loadMoreCheck_ = ScopedSignalHandler::connect(
        clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, HistoryView* self) {
            self->loadMoreCheck_.disconnect();
            // Looked up again, since the cell may have been unbound or given another row between
            // the request and the paint.
            auto* item = self->pagingItem_;
            auto shown = item ? nodeOf(item->get_item()) : nullptr;
            if (shown && shown->kind() == HistoryTableNode::Kind::pagination && item->get_child() &&
                self->isInView(*item->get_child()))
                self->store_.loadMore();
        }),
        this);
    clock->request_phase(Gdk::FrameClock::Phase::PAINT);
}

// Tests whether the cell overlaps the scroller vertically, with bounds measured from the
// scroller's top. At a height of 400, a cell 30 high counts at 390, where its top 10 show, but not
// at 400 or at -30. A cell that is not mapped never counts.
bool HistoryView::isInView(Gtk::Widget& cell) {
    graphene_rect_t bounds;
    if (!cell.get_mapped() || !gtk_widget_compute_bounds(cell.gobj(), GTK_WIDGET(scroller_.gobj()), &bounds))
        return false;
    return bounds.origin.y < scroller_.get_height() && bounds.origin.y + bounds.size.height > 0;
}

// The rows a click or key on position acts on: the whole selection if the row belongs to it,
// otherwise that row alone, with the selection left as it is. With 2 and 5 selected, 5 gives both
// and 7 gives only 7. A position past the end, as an unbound cell may have, gives none.
std::set<guint> HistoryView::clickTargets(guint position) const {
    if (position >= selection_->get_n_items())
        return {};
    if (!selection_->is_selected(position))
        return {position};
    std::set<guint> positions;
    auto selected = selection_->get_selection();
    for (guint index = 0; index < selected->get_size(); ++index)
        positions.insert(selected->get_nth(index));
    return positions;
}

// Turns positions into visits. Days and the paging row have no visit record and add nothing, so a
// day on its own gives an empty list.
std::vector<HistoryVisit> HistoryView::selectedVisits(const std::set<guint>& positions) const {
    std::unordered_set<Uuid> ids;
    for (guint position : positions)
        if (auto node = nodeAt(position); node && node->visitRecord())
            ids.insert(node->visitRecord()->id());
    std::vector<HistoryVisit> visits;
    // Going through the store's visits puts the result in the store's order, whatever order the
    // rows were selected in.
    for (const auto& visit : store_.visits())
        if (ids.contains(visit.id()))
            visits.push_back(visit);
    return visits;
}

// The visits are fixed as the menu opens, and its actions work on that list even if the selection
// changes meanwhile.
void HistoryView::showContextMenu(guint position, double x, double y, Gtk::Widget& cell) {
    menuVisits_ = selectedVisits(clickTargets(position));
    auto menu = Gio::Menu::create();
    if (!menuVisits_.empty()) {
        auto opening = Gio::Menu::create();
        opening->append(tr("Open"), "history.open");
        opening->append(tr("Open in New Tab"), "history.open-in-new-tab");
        opening->append(tr("Copy Address"), "history.copy-address");
        menu->append_section(opening);
    }
    auto deleting = Gio::Menu::create();
    deleting->append(
        trn("Delete {count} Item", "Delete {count} Items", static_cast<long long>(menuVisits_.size())),
        "history.delete");
    menu->append_section(deleting);
    // On a day row there is nothing to delete: the item is still listed, but cannot be chosen.
    if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action("delete")))
        action->set_enabled(!menuVisits_.empty());
    menu_.set_menu_model(menu);
    double viewX = 0, viewY = 0;
    // The press is measured from the cell, while the popover points within the view, its parent.
    cell.translate_coordinates(*this, x, y, viewX, viewY);
    menu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(viewX), static_cast<int>(viewY), 1, 1));
    menu_.popup();
}

// Opens one visit even when several are selected, the first in the store's order. A day row gives
// no visits, so nothing is opened.
void HistoryView::activate(guint position) {
    auto visits = selectedVisits(clickTargets(position));
    if (!visits.empty() && callbacks_.onOpen)
        callbacks_.onOpen(visits.front());
}

// Has to run before the store deletes, while the rows still have their old positions. If row 5 is
// deleted with the keyboard on it, the row that moves up to 5 gets the keyboard; rebuildRows uses
// the note.
void HistoryView::rememberKeyboardPlace() {
    // The rows a deletion takes go with the keyboard on them: it stays at
    // their place, as in a file list, not at the top or on the next day.
    keyboardRowWanted_ = keyboardRow();
    scrolledBefore_ = scroller_.get_vadjustment()->get_value();
}

// The store deletes its selection, so the visits are made the selection first. An empty list
// remembers no place and leaves the selection empty.
void HistoryView::deleteVisits(const std::vector<HistoryVisit>& visits) {
    if (!visits.empty())
        rememberKeyboardPlace();
    std::unordered_set<Uuid> ids;
    for (const auto& visit : visits)
        ids.insert(visit.id());
    store_.setSelection(std::move(ids));
    store_.deleteSelection();
}

} // namespace orvane::views
