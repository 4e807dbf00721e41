/*
 * Builds a list of downloads as GTK widgets from one of two sources: the store's items when it has
 * some, otherwise the folder entries that listRecentFiles() fetched last. Both sources feed
 * rebuild(), which empties list_ and creates its rows again, so a row carries no state from one
 * change to the next. Store changes arrive through a signal, folder entries through a callback
 * that may run after the view is destroyed and is therefore guarded by alive_. The divider and the
 * footer stand outside list_ and survive each rebuild.
 */
#include "views/spaces/DownloadsPopoverView.h"

#include "platform/Localization.h"
#include "platform/Paths.h"
#include "services/desktop/FileOpening.h"
#include "stores/DownloadsStore.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <gio/gio.h>

namespace orvane::views {

namespace {

Gtk::Label* text(const std::string& value, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>(value);
    // Zero puts the text at the start of the label; by default GTK centres it in whatever width
    // the label gets.
    label->set_xalign(0);
    label->add_css_class(cssClass);
    return label;
}

// A row of the popover: a flat button with a faint fill under the pointer.
Gtk::Button* rowButton(Gtk::Widget& content, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    buttonTreatment(*button, ButtonTreatment::plain);
    button->add_css_class("downloads-row");
    button->set_child(content);
    // The action lives as long as the button's signal, so whatever it captures must too; the file
    // rows capture their paths by value for this reason.
    button->signal_clicked().connect(std::move(action));
    return button;
}

// "Open" and "Show in Files" for a file that exists on disk.
void attachFileMenu(Gtk::Widget& row, const std::filesystem::path& path) {
    // The menu finds its actions by prefix: "download.open" resolves to the action "open" in the
    // group inserted as "download". Each row has a group of its own, so the same two names lead to
    // a different path in each row. The path is copied into both actions because the item it came
    // from may be replaced before the menu is used.
    auto group = Gio::SimpleActionGroup::create();
    group->add_action("open", [path] { FileOpening::open(path); });
    group->add_action("reveal", [path] { FileOpening::reveal(path); });
    row.insert_action_group("download", group);
    auto menu = Gio::Menu::create();
    menu->append(tr("Open"), "download.open");
    menu->append(tr("Show in Files"), "download.reveal");
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    // A popover attached with set_parent() is not a child the button manages, so it has to be
    // unparented by hand when the row is destroyed.
    popover->set_parent(row);
    popover->set_has_arrow(false);
    row.signal_destroy().connect([popover] { popover->unparent(); });
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([popover](int, double x, double y) {
        // The rectangle makes the menu open at the pointer instead of against the whole row: a
        // press at (40.7, 12.2) gives a 1 by 1 area at (40, 12).
        popover->set_pointing_to(Gdk::Rectangle(int(x), int(y), 1, 1));
        popover->popup();
    });
    row.add_controller(click);
}

// Asks GIO synchronously for the icon of the file's type. A failed query, for example for a file
// that has been removed, returns null and leads to the generic icon.
Gtk::Widget* fileIcon(const std::filesystem::path& path, int size) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info =
        g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    auto* image = Gtk::make_managed<Gtk::Image>();
    if (info) {
        // The icon is borrowed from info, so info is released after the image has taken the icon.
        if (GIcon* icon = g_file_info_get_icon(info))
            gtk_image_set_from_gicon(image->gobj(), icon);
        g_object_unref(info);
    } else {
        image->set_from_icon_name("text-x-generic");
    }
    image->set_pixel_size(size);
    return image;
}

// Picks the largest unit that fits and divides with truncation: 7199 seconds is under a day and
// 7199 / 3600 is 1, so it reads "1 hour ago". A month counts as 30 days and a year as 365, so 364
// days gives "12 months ago" and 365 days "1 year ago". A date in the future gives a negative
// difference and reads "just now".
std::string relativeDate(Date date) {
    using namespace std::chrono;
    const auto seconds = duration_cast<std::chrono::seconds>(system_clock::now() - date).count();
    // Singular and plural are separate translation keys. The count is at least 1 here, because
    // each branch begins where its unit reaches one.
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

Gtk::Widget* sessionDownloadRow(const DownloadsStore::Item& item, DownloadsStore& downloads) {
    // Opening needs both a completed phase and a known destination. With either missing the path
    // stays empty, a symbol replaces the file icon, a click does nothing and no file menu is
    // attached.
    const bool openable =
        std::holds_alternative<DownloadsStore::Item::Phase::Completed>(item.phase.value) && item.destination;
    std::filesystem::path path =
        openable ? std::filesystem::path(item.destination->filePath()) : std::filesystem::path();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    if (openable)
        row->append(*fileIcon(path, 32));
    else
        row->append(*Gtk::make_managed<SymbolImage>("arrow.down.circle", 22));
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    texts->set_hexpand(true);
    auto* name = text(item.filename, "downloads-row-title");
    // Cutting in the middle keeps the end of a long filename, and with it the extension, in view.
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name->set_single_line_mode(true);
    texts->append(*name);
    const auto& phase = item.phase.value;
    if (const auto* active = std::get_if<DownloadsStore::Item::Phase::Active>(&phase)) {
        auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
        // Without a known fraction, pulse() puts the bar in activity mode, so it does not claim a
        // progress of zero.
        if (active->fraction)
            bar->set_fraction(*active->fraction);
        else
            bar->pulse();
        texts->append(*bar);
    } else if (const auto* failed = std::get_if<DownloadsStore::Item::Phase::Failed>(&phase)) {
        auto* reason =
            text(tr("Failed \u2014 {reason}", {{"reason", failed->reason}}), "downloads-row-failed");
        // These three work together: the reason wraps, stops after two lines and ends in an
        // ellipsis. GTK applies the line limit only when wrapping and ellipsizing are both on.
        reason->set_wrap(true);
        reason->set_lines(2);
        reason->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*reason);
    } else if (std::holds_alternative<DownloadsStore::Item::Phase::Completed>(phase)) {
        texts->append(*text(tr("Completed"), "downloads-row-detail"));
    } else {
        texts->append(*text(tr("Cancelled"), "downloads-row-detail"));
    }
    row->append(*texts);
    if (item.isActive()) {
        auto* cancel = Gtk::make_managed<Gtk::Button>();
        buttonTreatment(*cancel, ButtonTreatment::plain);
        cancel->set_child(*Gtk::make_managed<SymbolImage>("xmark.circle.fill", 15));
        cancel->set_tooltip_text(tr("Cancel Download"));
        setAccessibleLabel(*cancel, tr("Cancel Download"));
        cancel->set_name("download-cancel");
        // The id is copied because item refers into the store's list, which may have changed by
        // the time of the click. The store is held by reference and must outlive the row.
        cancel->signal_clicked().connect([&downloads, id = item.id] { downloads.cancelItem(id); });
        row->append(*cancel);
    }
    auto* button = rowButton(*row, [openable, path] {
        if (openable)
            FileOpening::open(path);
    });
    if (openable)
        attachFileMenu(*button, path);
    return button;
}

Gtk::Widget* downloadItemRow(const DownloadListItem& item) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* icon = fileIcon(item.path, 42);
    icon->add_css_class(item.isDirectory ? "downloads-folder-icon" : "downloads-file-icon");
    row->append(*icon);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_hexpand(true);
    auto* name = text(item.name, "downloads-row-title");
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name->set_single_line_mode(true);
    texts->append(*name);
    // The age is worked out once, when the row is built, and stays as it is until the next
    // rebuild.
    auto* when = text(relativeDate(item.date), "downloads-row-detail");
    when->set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(*when);
    row->append(*texts);
    auto* button = rowButton(*row, [path = item.path] { FileOpening::open(path); });
    button->set_name("download-item-row");
    attachFileMenu(*button, item.path);
    return button;
}

} // namespace

DownloadsPopoverView::DownloadsPopoverView(DownloadsStore& downloads,
                                           std::function<void()> onShowAllDownloads)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2), downloads_(downloads),
      onShowAllDownloads_(std::move(onShowAllDownloads)) {
    set_name("downloads-popover");
    add_css_class("downloads-popover");
    set_size_request(280, -1);
    list_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    append(*list_);
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->set_margin_top(5);
    divider->set_margin_bottom(5);
    append(*divider);
    auto* footer = text(tr("Show all downloads"), "downloads-footer");
    footer->set_wrap(true);
    auto* showAll = rowButton(*footer, [this] {
        if (onShowAllDownloads_)
            onShowAllDownloads_();
    });
    showAll->set_name("downloads-show-all");
    append(*showAll);
    // The handler captures this, so the connection is kept for the destructor to cut.
    downloadsConnection_ = downloads_.signalChanged().connect([this] { rebuild(); });
    // recentFiles_ is still empty here, so with no store items the view starts with "No downloads
    // found." until listRecentFiles() delivers entries.
    rebuild();
}

// The flag is cleared first, so a listing callback from here on returns without touching the view.
// The connection is cut by hand because a sigc::connection does not disconnect when it is
// destroyed.
DownloadsPopoverView::~DownloadsPopoverView() {
    *alive_ = false;
    downloadsConnection_.disconnect();
}

void DownloadsPopoverView::listRecentFiles() {
    // A weak pointer lets a pending listing outlive the view without keeping the flag alive. The
    // callback then checks two things: that the flag still exists, and that the destructor has not
    // already set it to false.
    std::weak_ptr<bool> alive = alive_;
    DownloadListItem::recentDownloads(Paths::downloadsDirectory(), recentFileLimit,
                                      [this, alive](std::vector<DownloadListItem> items) {
                                          auto flag = alive.lock();
                                          if (!flag || !*flag)
                                              return;
                                          // The new entries replace the old ones even while store
                                          // items are on show; rebuild() passes over them then,
                                          // and they appear once the store is empty.
                                          recentFiles_ = std::move(items);
                                          rebuild();
                                      });
}

void DownloadsPopoverView::rebuild() {
    while (auto* child = list_->get_first_child())
        list_->remove(*child);
    const auto& items = downloads_.items();
    if (!items.empty()) {
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        header->set_margin_start(8);
        header->set_margin_end(8);
        header->set_margin_top(2);
        auto* title = text(tr("Downloads"), "downloads-header");
        title->set_hexpand(true);
        header->append(*title);
        if (downloads_.hasClearableItems()) {
            auto* clear = Gtk::make_managed<Gtk::Button>(tr("Clear"));
            buttonTreatment(*clear, ButtonTreatment::secondaryPlain);
            clear->set_name("downloads-clear");
            // The list is not rebuilt here; that is left to the store's changed signal, connected
            // in the constructor.
            clear->signal_clicked().connect([this] { downloads_.clearSettledItems(); });
            header->append(*clear);
        }
        list_->append(*header);
        for (const auto& item : items)
            list_->append(*sessionDownloadRow(item, downloads_));
        // Returning here keeps the two sources apart: folder entries are not added below store
        // items.
        return;
    }
    if (recentFiles_.empty()) {
        auto* none = text(tr("No downloads found."), "downloads-empty");
        none->set_margin_start(8);
        none->set_margin_end(8);
        none->set_margin_top(7);
        none->set_margin_bottom(7);
        list_->append(*none);
        return;
    }
    for (const auto& item : recentFiles_)
        list_->append(*downloadItemRow(item));
}

} // namespace orvane::views
