/*
 * Builds a toast card with a title and a share button whose click opens a popover menu of actions
 * on the toast's URL. A click reports true to the owner's callback, then hands the coordinator a
 * closure that reports false. The coordinator keeps the popover until an idle callback after its
 * closing, then drops it and runs that closure. The button must be set as the coordinator's anchor
 * first, since without one no menu opens.
 */
#include "views/ui/CopiedURLToastView.h"

#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/ShellOverlayStyle.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <giomm/appinfo.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/convert.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/popovermenu.h>

namespace orvane::views {

// Opens the share menu from the share button and reports its closing once.
class SharePickerCoordinator : public sigc::trackable {
public:
    Gtk::Widget* anchorView = nullptr;
    std::unique_ptr<Gtk::PopoverMenu> picker;
    std::function<void()> onDismiss;

    ~SharePickerCoordinator() {
        if (picker)
            takeDownPopover(*picker);
    }

    void present(const Url& url, std::function<void()> dismissed) {
        // With a menu still held, or an anchor in no window, nothing opens, but dismissed runs at
        // once so that the caller's true is still followed by false.
        if (picker || !anchorView || !anchorView->get_root()) {
            dismissed();
            return;
        }
        onDismiss = std::move(dismissed);
        auto menu = Gio::Menu::create();
        auto actions = Gio::SimpleActionGroup::create();
        // A file is opened by its URI and copied by its path; any other address is copied or
        // mailed whole. The lambdas hold their own strings because they run after this call has
        // returned.
        if (url.isFileURL()) {
            std::string path = url.filePath();
            menu->append(tr("Open"), "share.open");
            menu->append(tr("Show in Folder"), "share.reveal");
            menu->append(tr("Copy Path"), "share.copy");
            actions->add_action("open", [uri = url.absoluteString()] { launch(uri); });
            actions->add_action("reveal",
                                [path] { launch(Glib::filename_to_uri(Glib::path_get_dirname(path))); });
            actions->add_action("copy", [path] { copy(path); });
        } else {
            std::string address = url.absoluteString();
            menu->append(tr("Copy Link"), "share.copy");
            menu->append(tr("Email Link"), "share.email");
            actions->add_action("copy", [address] { copy(address); });
            actions->add_action("email", [address] {
                // With no reserved characters let through, ?x=1&y=2 becomes %3Fx%3D1%26y%3D2, so
                // an & in the address cannot start another mailto field.
                GLibString escaped(g_uri_escape_string(address.c_str(), nullptr, FALSE));
                launch(std::string("mailto:?body=") + escaped.get());
            });
        }
        picker = std::make_unique<Gtk::PopoverMenu>(menu);
        picker->set_name("toast-share-menu");
        // The prefix must match the one in the menu's action names, such as share.copy, or the
        // items find no action.
        picker->insert_action_group("share", actions);
        picker->set_position(Gtk::PositionType::BOTTOM);
        picker->set_parent(*anchorView);
        // The idle slot is bound to a trackable object, so it is dropped if the coordinator goes
        // before it runs.
        picker->signal_closed().connect([this] {
            // Finished outside the popover's own signal, which may still be running.
            Glib::signal_idle().connect_once(sigc::mem_fun(*this, &SharePickerCoordinator::finish));
        });
        picker->popup();
    }

private:
    void finish() {
        if (picker) {
            picker->unparent();
            picker.reset();
        }
        // Emptied first and called last from a local, so the callback may call present again
        // without its new onDismiss being cleared here.
        auto dismissed = std::move(onDismiss);
        onDismiss = nullptr;
        if (dismissed)
            dismissed();
    }

    static void copy(const std::string& text) {
        if (auto display = Gdk::Display::get_default())
            display->get_clipboard()->set_text(text);
    }

    static void launch(const std::string& uri) {
        try {
            Gio::AppInfo::launch_default_for_uri(uri);
        } catch (const Glib::Error& error) {
            Log::error("Share", "could not open " + uri + ": " + error.what());
        }
    }
};

CopiedURLToastView::CopiedURLToastView(CopiedURLToast toast,
                                       std::function<void(bool)> onShareInteractionChanged)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), toast_(std::move(toast)),
      onShareInteractionChanged_(std::move(onShareInteractionChanged)),
      sharePicker_(std::make_unique<SharePickerCoordinator>()) {
    installShellOverlayStyle();
    add_css_class("orvane-toast");
    set_valign(Gtk::Align::CENTER);

    title_.set_text(toast_.title);
    title_.add_css_class("orvane-toast-title");
    title_.set_single_line_mode(true);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_valign(Gtk::Align::CENTER);
    append(title_);

    shareSymbol_.set_halign(Gtk::Align::CENTER);
    shareSymbol_.set_valign(Gtk::Align::CENTER);
    shareButton_.set_child(shareSymbol_);
    shareButton_.add_css_class("orvane-toast-share");
    buttonTreatment(shareButton_, ButtonTreatment::plain);
    shareButton_.set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(shareButton_, tr("Share URL"));
    shareButton_.signal_clicked().connect([this] { shareClicked(); });
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setShareHovered(true); });
    motion->signal_leave().connect([this] { setShareHovered(false); });
    shareButton_.add_controller(motion);
    append(shareButton_);
    sharePicker_->anchorView = &shareButton_;
}

// Defined here, where SharePickerCoordinator is complete, as unique_ptr needs to delete it.
CopiedURLToastView::~CopiedURLToastView() = default;

Gtk::Widget* CopiedURLToastView::sharePicker() const {
    // Stays set briefly after the menu closes, until finish has run.
    return sharePicker_->picker.get();
}

void CopiedURLToastView::shareClicked() {
    // True goes out before present, which may run the closure straight away; the other order would
    // end on true with no menu open.
    if (onShareInteractionChanged_)
        onShareInteractionChanged_(true);
    sharePicker_->present(toast_.url, [this] {
        if (onShareInteractionChanged_)
            onShareInteractionChanged_(false);
    });
}

void CopiedURLToastView::setShareHovered(bool hovered) {
    isShareHovered_ = hovered;
    if (hovered)
        shareButton_.add_css_class("hovering");
    else
        shareButton_.remove_css_class("hovering");
}

} // namespace orvane::views
