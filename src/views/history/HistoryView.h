#pragma once

#include "models/HistoryVisit.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedSignalHandler.h"
#include "platform/Subscriptions.h"
#include "stores/ClearBrowsingDataPrompt.h"
#include "stores/HistoryStore.h"

#include <giomm/liststore.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/listitem.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/treelistmodel.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <set>
#include <unordered_set>

namespace orvane::views {

class HistoryTableNode;

// The History of one Space in place of the page: a header with the title,
// the Clear History button and the search field, and a table of visits in
// day sections (a flat list while searching) that pages in as it scrolls.
// It acts on the browser only through its callbacks.
class HistoryView : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void(const HistoryVisit&)> onOpen;
        std::function<void(const HistoryVisit&)> onOpenInNewTab;
        std::function<void(const HistoryVisit&)> onCopyAddress;
        std::function<void()> onDismiss;
        // The Clear History button, with the view's clear scope.
        std::function<void(Gtk::Widget& host, const std::optional<ClearBrowsingDataPrompt::CurrentSpace>&)>
            onClearHistory;
    };

    // No clearScope hides the Clear History button (private windows).
    HistoryView(std::shared_ptr<HistoryRepository> repository, const Uuid& spaceID,
                std::optional<ClearBrowsingDataPrompt::CurrentSpace> clearScope, Callbacks callbacks);
    ~HistoryView() override;

    HistoryStore& store() { return store_; }
    const Uuid& spaceID() const { return store_.spaceID(); }
    // Opens today's section only and loads the first page.
    void appear();
    void focusSearch();

    // The visits that a set of row positions stands for, in store order.
    std::vector<HistoryVisit> selectedVisits(const std::set<guint>& positions) const;
    // The positions a click on a row applies to: the selection when the row
    // is selected, else the row alone.
    std::set<guint> clickTargets(guint position) const;

private:
    void buildHeader();
    void buildTable();
    void storeChanged();
    void rebuildRows();
    void showContent();
    void syncSelectionFromTable();
    void syncSelectionFromStore();
    void showContextMenu(guint position, double x, double y, Gtk::Widget& cell);
    void toggleOnCtrlClick(Gtk::Widget& cell, Gtk::ListItem& item);
    // Loads the next page once the paging row lies in view, after layout.
    void scheduleLoadMoreCheck();
    // Whether some of the cell lies in the visible part of the list.
    bool isInView(Gtk::Widget& cell);
    void activate(guint position);
    void deleteVisits(const std::vector<HistoryVisit>& visits);
    Glib::RefPtr<HistoryTableNode> nodeAt(guint position) const;
    bool isGrouped() const;
    // The row position the keyboard is on, when it is on a row.
    std::optional<guint> keyboardRow();
    // Puts the keyboard on the row at the position (the last row past the end).
    void putKeyboardOnRow(guint position);
    // Before a deletion: the row the keyboard is on and where the list is scrolled.
    void rememberKeyboardPlace();
    // After the next layout: the list where it was, then the keyboard on its row.
    void returnKeyboardAfterLayout();

    HistoryStore store_;
    std::optional<ClearBrowsingDataPrompt::CurrentSpace> clearScope_;
    Callbacks callbacks_;
    std::set<Date> expandedDates_;

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Button* clearButton_ = nullptr;
    Gtk::SearchEntry search_;
    Gtk::Box emptyState_{Gtk::Orientation::VERTICAL, 8};
    Gtk::ScrolledWindow scroller_;
    Gtk::ColumnView table_;
    Glib::RefPtr<Gio::ListStore<HistoryTableNode>> roots_;
    Glib::RefPtr<Gtk::TreeListModel> tree_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::PopoverMenu menu_;
    std::vector<HistoryVisit> menuVisits_;
    Gtk::ListItem* pagingItem_ = nullptr; // the paging row's cell while bound
    ScopedSignalHandler loadMoreCheck_;   // the frame clock's next after-paint

    std::unordered_set<Gtk::ListItem*> websiteItems_; // the Website column's cells made
    // The row the keyboard goes back to after a deletion (once the pages
    // reach it), and where the list was scrolled.
    std::optional<guint> keyboardRowWanted_;
    double scrolledBefore_ = 0;
    ScopedSignalHandler scrollBack_; // the frame clock's next layout
    std::uint64_t shownRevision_ = ~std::uint64_t(0);
    bool shownGrouped_ = true;
    bool syncingSelection_ = false;
    bool showingError_ = false;
    ScopedConnection mapped_;
    Subscriptions subscriptions_; // the store's and the notification centre's
    LifetimeToken lifetime_;
};

} // namespace orvane::views
