/*
 * Asks how much browsing data to clear and, on OK, hands the answer to BrowsingDataService. The
 * dialog is a heap object that frees itself: its response handler hides it and deletes it from an
 * idle callback, so present() returns while the question is still open. The handler also shares
 * ownership of the repository and the cleaner and passes them on to the clear. A failure comes
 * back through a callback, which shows an alert without a parent window.
 */
#include "views/history/ClearBrowsingDataDialog.h"

#include "platform/Localization.h"
#include "repositories/SqliteHistoryRepository.h"
#include "stores/ApplicationServices.h"
#include "views/history/HistoryAlert.h"
#include "web/WebsiteDataCleaner.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stringlist.h>

namespace orvane::views {

namespace {

// Adds a caption and drop-down row to rows. The widget tree owns the returned drop-down, so the
// pointer is good only while the dialog exists. The selection is an index into items, starting at
// 0.
Gtk::DropDown* popUp(Gtk::Box& rows, const std::string& caption, const std::vector<std::string>& items,
                     const char* name) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* label = Gtk::make_managed<Gtk::Label>(caption);
    label->set_xalign(0);
    row->append(*label);
    std::vector<Glib::ustring> strings(items.begin(), items.end());
    auto* dropDown = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(strings));
    dropDown->set_name(name);
    dropDown->set_size_request(210, 26);
    dropDown->set_selected(0);
    row->append(*dropDown);
    rows.append(*row);
    return dropDown;
}

} // namespace

void ClearBrowsingDataDialog::present(
    Gtk::Widget& host, const ApplicationServices& services,
    const std::optional<ClearBrowsingDataPrompt::CurrentSpace>& currentSpace) {
    auto* dialog = new Gtk::MessageDialog(tr("Clear browsing data?"), false, Gtk::MessageType::WARNING,
                                          Gtk::ButtonsType::NONE, true);
    dialog->set_name("clear-browsing-data");
    dialog->set_secondary_text(ClearBrowsingDataPrompt::informativeText(
        currentSpace, ClearBrowsingDataPrompt::syncsHistoryWithICloud()));

    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    rows->set_size_request(320, 90);
    rows->set_halign(Gtk::Align::START);
    auto* range =
        popUp(*rows, tr("Clear"), ClearBrowsingDataPrompt::rangeTitles(), "clear-browsing-data-range");
    // Stays null without a current Space; the response handler tests it before reading an index.
    Gtk::DropDown* scope = nullptr;
    if (currentSpace)
        scope = popUp(*rows, tr("From"), ClearBrowsingDataPrompt::scopeTitles(), "clear-browsing-data-scope");
    auto* websiteData = Gtk::make_managed<Gtk::CheckButton>(tr("Remove cookies and other website data"));
    websiteData->set_name("clear-browsing-data-website-data");
    websiteData->set_active(true);
    rows->append(*websiteData);
    dialog->get_message_area()->append(*rows);

    auto* clear = dialog->add_button(tr("Clear"), Gtk::ResponseType::OK);
    clear->add_css_class("destructive-action");
    dialog->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL);
    dialog->set_default_response(Gtk::ResponseType::OK);
    // Closing the window hides the dialog instead of destroying it, which leaves the one deletion
    // to the response handler.
    dialog->set_hide_on_close(true);
    if (auto* window = dynamic_cast<Gtk::Window*>(host.get_root()))
        dialog->set_transient_for(*window);

    // The services outlive every window: the clear may finish after this one is gone.
    auto history = std::make_shared<SqliteHistoryRepository>(services.persistence());
    auto cleaner = std::make_shared<WebsiteDataCleaner>(services.favicons());
    dialog->signal_response().connect([dialog, range, scope, websiteData, currentSpace, history,
                                       cleaner](int response) {
        dialog->hide();
        // Cancel and closing the window arrive with other responses and clear nothing.
        if (response == Gtk::ResponseType::OK) {
            const auto chosenRange = ClearBrowsingDataPrompt::range(static_cast<int>(range->get_selected()));
            // Without the second pop-up there is no index to read, so 1 goes along with the empty
            // currentSpace.
            const auto chosenScope = ClearBrowsingDataPrompt::scope(
                currentSpace, scope ? static_cast<int>(scope->get_selected()) : 1);
            BrowsingDataService::clear(chosenRange, chosenScope, websiteData->get_active(), history, cleaner,
                                       [](tl::expected<void, std::string> result) {
                                           // Not tied to the window that asked: it may be gone by now.
                                           if (!result)
                                               showHistoryAlert(nullptr, "clear-browsing-data-error",
                                                                tr("Browsing Data Couldn’t Be Cleared"),
                                                                result.error());
                                       });
        }
        // The dialog owns the running handler: deleting it here at once would destroy the lambda
        // and its captures while they are in use.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
    });
    dialog->present();
}

} // namespace orvane::views
