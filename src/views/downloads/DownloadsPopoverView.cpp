/*
 * Shows one of two lists above a footer button: the store's downloads while it has any, otherwise
 * recent files from the downloads folder. The store's change signal runs a full sync that matches
 * rows to items by id, while its progress signal normally updates a single row. Folder files
 * arrive through a callback and replace the folder list whole. The height given to the view is
 * kept and applied again after a sync, since the rows get only what the other parts leave.
 */
#include "views/downloads/DownloadsPopoverView.h"

#include "platform/Localization.h"
#include "platform/Paths.h"
#include "services/desktop/FileOpening.h"
#include "stores/DownloadsStore.h"
#include "views/downloads/DownloadRowParts.h"
#include "views/downloads/SessionDownloadRow.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"

#include <gtkmm/separator.h>

#include <algorithm>
#include <unordered_set>

namespace orvane::views {

namespace {

// Units are counted in whole steps, rounded down, with a month of 30 days and a year of 365: 119
// seconds read as 1 minute, 45 days as 1 month, 364 days as 12 months. A date in the future gives
// a negative count and reads as "just now".
std::string relativeDate(Date date) {
    using namespace std::chrono;
    const auto seconds = duration_cast<std::chrono::seconds>(system_clock::now() - date).count();
    auto phrase = [](long long n, const char* one, const char* many) {
        return n == 1 ? tr(one) : tr(many, {{"count", std::to_string(n)}});
    };
    if (seconds < 60)
        return tr("just now");
    if (seconds < 3600)
        return phrase(seconds / 60, "1 minute ago", "{count} minutes ago");
    if (seconds < 86400)
        return phrase(seconds / 3600, "1 hour ago", "{count} hours ago");
    if (seconds < 86400 * 30)
        return phrase(seconds / 86400, "1 day ago", "{count} days ago");
    if (seconds < 86400 * 365)
        return phrase(seconds / (86400 * 30), "1 month ago", "{count} months ago");
    return phrase(seconds / (86400 * 365), "1 year ago", "{count} years ago");
}

Gtk::Widget* downloadItemRow(const DownloadListItem& item) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* icon = downloadFileIcon(item.path, 42);
    icon->add_css_class(item.isDirectory ? "downloads-folder-icon" : "downloads-file-icon");
    icon->set_overflow(Gtk::Overflow::HIDDEN);
    row->append(*icon);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_hexpand(true);
    texts->set_valign(Gtk::Align::CENTER);
    auto* name = downloadRowText(item.name, "downloads-row-title");
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name->set_single_line_mode(true);
    texts->append(*name);
    auto* when = downloadRowText(relativeDate(item.date), "downloads-row-detail");
    when->set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(*when);
    row->append(*texts);
    auto* button = Gtk::make_managed<Gtk::Button>();
    makeDownloadRow(*button, "downloads-item-row");
    button->set_child(*row);
    button->set_name("download-item-row");
    // The texts inside a button do not name it for a screen reader.
    setAccessibleLabel(*button, item.name + ", " + relativeDate(item.date));
    // Both handlers keep their own copy of the path, as the item belongs to a list that the next
    // folder read replaces.
    button->signal_clicked().connect([path = item.path] { FileOpening::open(path); });
    attachDownloadFileMenu(*button, [path = item.path] { return path; });
    return button;
}

} // namespace

// The widgets are built before the signals are connected, because the handlers use them. The two
// calls at the end fill the lists and choose which one is visible.
DownloadsPopoverView::DownloadsPopoverView(DownloadsStore& downloads,
                                           std::function<void()> onShowAllDownloads)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2), downloads_(downloads),
      onShowAllDownloads_(std::move(onShowAllDownloads)) {
    installDownloadsStyle();
    set_name("downloads-popover");
    add_css_class("downloads-popover");
    set_size_request(contentWidth, -1);
    set_margin(10);

    session_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // Hidden at first, so that the first sync with an empty store does not take this for a list
    // just emptied and read the folder.
    session_->set_visible(false);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->add_css_class("downloads-header-row");
    auto* title = downloadRowText(tr("Downloads"), "downloads-header");
    title->set_hexpand(true);
    header->append(*title);
    // Shown and hidden, never rebuilt: it goes while its own click is handled.
    clear_ = Gtk::make_managed<Gtk::Button>(tr("Clear"));
    buttonTreatment(*clear_, ButtonTreatment::secondaryPlain);
    clear_->add_css_class("downloads-clear");
    clear_->set_name("downloads-clear");
    clear_->signal_clicked().connect([this] { downloads_.clearSettledItems(); });
    header->append(*clear_);
    session_->append(*header);
    rows_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // As tall as its rows until the popover would outgrow its window; then
    // the rows scroll and the header and footer stay.
    rowsScroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    rowsScroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    rowsScroller_->set_propagate_natural_height(true);
    rowsScroller_->set_child(*rows_);
    session_->append(*rowsScroller_);
    append(*session_);

    folder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    append(*folder_);

    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->add_css_class("downloads-divider");
    append(*divider);
    auto* footer = downloadRowText(tr("Show all downloads"), "downloads-footer");
    footer->set_wrap(true);
    footer->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    auto* showAll = Gtk::make_managed<Gtk::Button>();
    makeDownloadRow(*showAll, "downloads-footer-row");
    showAll->set_child(*footer);
    showAll->set_name("downloads-show-all");
    setAccessibleLabel(*showAll, tr("Show all downloads"));
    showAll->signal_clicked().connect([this] {
        if (onShowAllDownloads_)
            onShowAllDownloads_();
    });
    append(*showAll);

    downloadsConnection_ = downloads_.signalChanged().connect([this] { syncDownloads(); });
    progressConnection_ =
        downloads_.signalItemProgressed().connect([this](const Uuid& itemID) { showProgress(itemID); });
    showRecentFiles();
    syncDownloads();
}

// A folder read may still be under way: its callback checks the flag before it touches the view.
// Disconnecting keeps the store from calling into it.
DownloadsPopoverView::~DownloadsPopoverView() {
    *alive_ = false;
    downloadsConnection_.disconnect();
    progressConnection_.disconnect();
}

// The height is kept because later syncs change how much of it the rows may take. Until a positive
// one is given, no limit is set.
void DownloadsPopoverView::fitWithin(int height) {
    availableHeight_ = height;
    limitListHeight();
}

// Only the rows are limited. With 600 pixels available and a natural height of 900, of which the
// rows take 700, the rest needs 200 and the rows may have 400.
void DownloadsPopoverView::limitListHeight() {
    if (availableHeight_ <= 0)
        return;
    // What the popover shows besides the rows keeps its height.
    int minimum = 0, natural = 0, ignored = 0;
    // A widget's measured size includes its margins, so they are added to the width here; the
    // scroller below has none.
    measure(Gtk::Orientation::VERTICAL, contentWidth + get_margin_start() + get_margin_end(), minimum,
            natural, ignored, ignored);
    int rowsMinimum = 0, rowsNatural = 0;
    // An earlier limit holds this height down, but the total above contains the same height, so
    // the difference does not depend on that limit.
    rowsScroller_->measure(Gtk::Orientation::VERTICAL, contentWidth, rowsMinimum, rowsNatural, ignored,
                           ignored);
    const int rest = session_->get_visible() ? natural - rowsNatural : natural;
    // A window too short for any row still shows one.
    const int limit = std::max(availableHeight_ - rest, minimumListHeight);
    if (rowsScroller_->get_max_content_height() != limit)
        rowsScroller_->set_max_content_height(limit);
}

// An item without a row gets one through the full sync. An item already gone from the store is
// left alone here, and its row is dropped by the next sync.
void DownloadsPopoverView::showProgress(const Uuid& itemID) {
    auto row = rowsByID_.find(itemID);
    if (row == rowsByID_.end())
        return syncDownloads();
    const auto& items = downloads_.items();
    auto item = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.id == itemID; });
    if (item != items.end())
        row->second->update(*item);
}

// The view may be gone when the files arrive, so the callback holds the flag weakly and uses
// `this` only after finding it still true.
void DownloadsPopoverView::listRecentFiles() {
    std::weak_ptr<bool> alive = alive_;
    DownloadListItem::recentDownloads(Paths::downloadsDirectory(), recentFileLimit,
                                      [this, alive](std::vector<DownloadListItem> items) {
                                          auto flag = alive.lock();
                                          if (!flag || !*flag)
                                              return;
                                          recentFiles_ = std::move(items);
                                          showRecentFiles();
                                      });
}

void DownloadsPopoverView::syncDownloads() {
    const auto& items = downloads_.items();
    // The folder read when the popover opened may hold the temporary files
    // of downloads settled since: it is read again when it comes into view.
    if (items.empty() && session_->get_visible())
        listRecentFiles();
    // The check above needs the old visibility, so it has to come first: it holds only when the
    // last item has just gone.
    session_->set_visible(!items.empty());
    folder_->set_visible(items.empty());
    clear_->set_visible(downloads_.hasClearableItems());

    std::unordered_set<Uuid> listed;
    Gtk::Widget* previous = nullptr;
    for (const auto& item : items) {
        listed.insert(item.id);
        auto& row = rowsByID_[item.id];
        if (row) {
            row->update(item);
        } else {
            row = Gtk::make_managed<SessionDownloadRow>(item, downloads_);
            rows_->append(*row);
        }
        // The store's order, moving only what is out of place.
        if (row->get_prev_sibling() != previous) {
            // With rows A, C and a store of A, B, C, the new B is appended behind C and then moved
            // behind A. C now follows B and stays where it is.
            if (previous)
                rows_->reorder_child_after(*row, *previous);
            else
                rows_->reorder_child_at_start(*row);
        }
        previous = row;
    }
    // Rows of gone items may still stand between the others during the ordering above; removing
    // them afterwards does not change the order of the rest.
    for (auto entry = rowsByID_.begin(); entry != rowsByID_.end();) {
        if (listed.count(entry->first)) {
            ++entry;
            continue;
        }
        rows_->remove(*entry->second);
        entry = rowsByID_.erase(entry);
    }
    limitListHeight();
}

// Everything is built anew from the last folder read, which is also when the relative dates and
// icons are refreshed. Until a first read has delivered files, the text for an empty folder shows.
void DownloadsPopoverView::showRecentFiles() {
    while (auto* child = folder_->get_first_child())
        folder_->remove(*child);
    if (recentFiles_.empty()) {
        folder_->append(*downloadRowText(tr("No downloads found."), "downloads-empty"));
        return;
    }
    for (const auto& item : recentFiles_)
        folder_->append(*downloadItemRow(item));
}

} // namespace orvane::views
