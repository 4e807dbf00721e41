/*
 * Builds the developer bar and keeps it in step with two inputs: the page's address, handed in
 * through setURL, and the stored list of chosen controls. The menu's items write only that list;
 * the change comes back through the preferences signal, which rebuilds the button row and the menu
 * together. Button clicks go through perform, which calls the owner's callbacks or opens the site
 * information popover. That popover hangs from one of the buttons, so a rebuild of the row takes
 * it down first.
 */
#include "views/window/overlays/DeveloperToolbar.h"

#include "models/BrowserCommandTitles.h"
#include "models/DeveloperSiteInfo.h"
#include "models/DeveloperToolbarSelection.h"
#include "models/LocalDevelopment.h"
#include "models/ShortcutKeyCaps.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/SymbolImage.h"
#include "views/window/overlays/ExitCommand.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/root.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>

#include <gdk/gdkkeysyms.h>

namespace orvane::views {

namespace {

using K = DeveloperToolbarControlKind;
namespace Selection = DeveloperToolbarSelection;

// What a control looks like and which cluster it belongs to. The group number matters only by
// comparison: rebuildControls draws a separator between neighbours whose groups differ.
struct KindInfo {
    const char* title;
    const char* symbol;
    int group;
};

// The titles here are untranslated keys that title() passes through tr. Split view leaves both
// texts empty because they depend on whether a split is open; title() and symbol() answer for it
// before they look here.
KindInfo info(K kind) {
    switch (kind) {
    case K::copyURL:
        return {"Copy Link", "link", 0};
    case K::daruz:
        return {"Capture to Daruz", "rectangle.on.rectangle", 1};
    case K::capturePage:
        return {"Capture Page", "camera", 1};
    case K::developerTools:
        return {"Developer Tools", "terminal", 2};
    case K::siteInfo:
        return {"Site Info", "globe", 2};
    case K::inspectElement:
        return {"Inspect Element", "scope", 2};
    case K::extensions:
        return {"Extensions", "puzzlepiece.extension", 3};
    case K::splitView:
        return {"", "", 3};
    }
    return {"", "", 0};

} // namespace orvane::views

// Split view names the action a click would perform, so the caller passes the current split state;
// for the other kinds the flag has no effect.
std::string title(K kind, bool split) {
    if (kind == K::splitView)
        return split ? BrowserCommandTitles::closeSplitView() : BrowserCommandTitles::addSplitView();
    return tr(info(kind).title);
}

std::string symbol(K kind, bool split) {
    if (kind == K::splitView)
        return split ? "rectangle.split.2x1.fill" : "rectangle.split.2x1";
    return info(kind).symbol;
}

// The second line of a button's tooltip. Copy Link is tested first and shows a fixed key
// combination; another implemented control points to the settings, and the rest say that they do
// nothing yet.
std::string shortcutText(K kind) {
    if (kind == K::copyURL)
        return ShortcutKeyCaps::joined(ShortcutKeyCaps::caps("Shift-Command-C"));
    if (Selection::isImplemented(kind))
        return tr("Set in Settings > Shortcuts");
    return tr("Not implemented in Orvane yet");
}

// Adds one title and value line to the box. The fixed title width lets the values of successive
// rows start in one column.
Gtk::Label* row(Gtk::Box& box, const std::string& titleText, const std::string& value) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(titleText);
    titleLabel->set_size_request(62, -1);
    titleLabel->set_xalign(0);
    titleLabel->set_valign(Gtk::Align::START);
    titleLabel->add_css_class("dim-label");
    auto* valueLabel = Gtk::make_managed<Gtk::Label>(value);
    valueLabel->set_xalign(0);
    valueLabel->set_hexpand(true);
    valueLabel->set_wrap(true);
    // An address can be one long run without spaces, so wrapping may break inside a word; past
    // three lines the text ends in an ellipsis instead of stretching the popover.
    valueLabel->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    valueLabel->set_lines(3);
    valueLabel->set_ellipsize(Pango::EllipsizeMode::END);
    valueLabel->set_selectable(true);
    line->append(*titleLabel);
    line->append(*valueLabel);
    box.append(*line);
    return valueLabel;
}

} // namespace

DeveloperToolbar::DeveloperToolbar(Preferences& preferences, Url url, std::string urlText,
                                   bool isSplitViewEnabled, Callbacks callbacks)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), preferences_(preferences), url_(std::move(url)),
      urlText_(std::move(urlText)), isSplitViewEnabled_(isSplitViewEnabled),
      callbacks_(std::move(callbacks)) {
    set_name("developer-toolbar");
    // A managed toolbar's destructor runs after its widget is finalized: the
    // site information popover leaves while it is disposed.
    signal_destroy().connect([this] { releasePopover(); });
    // The preferences outlive a single toolbar, and a change reported after disposal would rebuild
    // children of a widget that is gone.
    preferenceChanged_.releaseWhenDisposed(*this);
    set_size_request(-1, 30);
    set_margin_start(10);
    set_margin_end(10);
    add_css_class("toolbar");
    add_css_class("orvane-developer-toolbar");

    field_.set_has_frame(false);
    field_.set_hexpand(true);
    views::setAccessibleLabel(field_, tr("Address"));
    field_.add_css_class("monospace");
    field_.set_text(urlText_);
    field_.signal_activate().connect([this] {
        // The draft is copied before focus leaves, because the focus controller's leave handler
        // overwrites the field with the page's address.
        std::string draft = field_.get_text();
        // Submitted exactly as typed; leaving the field puts the page's address back.
        if (auto* root = get_root())
            root->unset_focus();
        field_.set_text(urlText_);
        if (callbacks_.onSubmitURL)
            callbacks_.onSubmitURL(draft);
    });
    auto focus = Gtk::EventControllerFocus::create();
    // hasFocus_ is what setURL consults to keep an edit in progress; on leaving, the field catches
    // up with any address that arrived meanwhile.
    focus->signal_enter().connect([this] { hasFocus_ = true; });
    focus->signal_leave().connect([this] {
        hasFocus_ = false;
        field_.set_text(urlText_);
    });
    field_.add_controller(focus);
    // Escape abandons the edit: the page's address returns and the field gives up focus, with
    // nothing submitted.
    onExitCommand(field_, [this] {
        field_.set_text(urlText_);
        if (auto* root = get_root())
            root->unset_focus();
    });
    append(field_);
    append(controls_);

    menuButton_.set_child(*Gtk::make_managed<views::SymbolImage>("slider.horizontal.3", 12));
    menuButton_.set_has_frame(false);
    menuButton_.set_always_show_arrow(false);
    menuButton_.set_tooltip_text(tr("Customize Developer Controls"));
    views::setAccessibleLabel(menuButton_, tr("Customize Developer Controls"));
    // The popover is made once and rebuildMenu swaps only its child, so menu_ has to be set before
    // the first rebuildMenu call below.
    menu_ = Gtk::make_managed<Gtk::Popover>();
    menuButton_.set_popover(*menu_);
    append(menuButton_);

    // The signal reports changes of other preferences too, hence the key test. A choice made in
    // another toolbar on the same preferences arrives by this path as well.
    preferenceChanged_ += preferences_.signalChanged().connect([this](const std::string& key) {
        if (key == DeveloperToolbarControlKinds::preferenceKey) {
            rebuildControls();
            rebuildMenu();
        }
    });
    // The first fill is done by hand, since the signal reports only later changes.
    rebuildControls();
    rebuildMenu();
}

std::string DeveloperToolbar::storedControls() const {
    return preferences_.string(DeveloperToolbarControlKinds::preferenceKey).value_or("");
}

void DeveloperToolbar::storeControls(const std::string& value) {
    preferences_.setString(DeveloperToolbarControlKinds::preferenceKey, value);
}

DeveloperToolbar::~DeveloperToolbar() {
    releasePopover();
}

void DeveloperToolbar::releasePopover() {
    if (siteInfo_)
        views::takeDownPopover(*siteInfo_);
}

// The comparison with the old text comes before the members are overwritten. They are then
// replaced ahead of the popover's refresh, because siteInfoContent reads both url_ and urlText_.
void DeveloperToolbar::setURL(Url url, std::string urlText, bool isSplitViewEnabled) {
    const bool moved = urlText != urlText_;
    url_ = std::move(url);
    urlText_ = std::move(urlText);
    if (!hasFocus_)
        field_.set_text(urlText_);
    // An open site information popover describes the page shown now, whose
    // site its switch acts on.
    if (moved && siteInfo_ && siteInfo_->get_visible())
        siteInfo_->set_child(*siteInfoContent());
    // The split state alters the icon and title of one button and one menu item. Rebuilding only
    // when it flips leaves the row, and an open site information popover, in place during ordinary
    // navigation.
    if (isSplitViewEnabled != isSplitViewEnabled_) {
        isSplitViewEnabled_ = isSplitViewEnabled;
        rebuildControls();
        rebuildMenu();
    }
}

// Runs a control's action. Callbacks may be left empty, and kinds without a case here fall to the
// default and do nothing.
void DeveloperToolbar::perform(DeveloperToolbarControlKind kind) {
    auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    switch (kind) {
    case K::copyURL:
        call(callbacks_.onCopyURL);
        break;
    case K::capturePage:
        call(callbacks_.onCapturePage);
        break;
    // Only the owner is told; the button's own look changes when setURL later brings the new split
    // state.
    case K::splitView:
        call(callbacks_.onToggleSplitView);
        break;
    case K::siteInfo:
        // The popover needs a button to hang from, so the request is dropped while the site
        // information control is hidden.
        if (siteInfoButton_)
            showSiteInfo(*siteInfoButton_);
        break;
    default:
        break;
    }
}

// Writes the new list and touches no widget; the preferences signal brings the rebuild.
void DeveloperToolbar::toggleControl(DeveloperToolbarControlKind kind) {
    storeControls(Selection::toggled(storedControls(), kind));
}

void DeveloperToolbar::resetControls() {
    storeControls(Selection::defaultControlIDs());
}

// Empties the button row and fills it from the stored list, in the order visibleControls gives.
void DeveloperToolbar::rebuildControls() {
    // The popover is parented to a button about to be removed, so it has to go before the loop
    // below.
    if (siteInfo_) {
        views::takeDownPopover(*siteInfo_);
        siteInfo_.reset();
    }
    // Cleared here and set again only if the control is among the visible ones; otherwise it would
    // point at a removed button.
    siteInfoButton_ = nullptr;
    while (auto* child = controls_.get_first_child())
        controls_.remove(*child);
    auto visible = Selection::visibleControls(storedControls());
    for (std::size_t i = 0; i < visible.size(); ++i) {
        K kind = visible[i];
        // Groups are compared between visible neighbours, so hidden controls leave no stray
        // separators. Copy Link (0), Capture Page (1), Developer Tools (2) and Site Info (2) get
        // two: one after the first button and one after the second.
        if (i > 0 && info(kind).group != info(visible[i - 1]).group) {
            auto* separator = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
            separator->set_size_request(1, 16);
            separator->set_valign(Gtk::Align::CENTER);
            separator->set_margin_start(3);
            separator->set_margin_end(3);
            controls_.append(*separator);
        }
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*Gtk::make_managed<views::SymbolImage>(symbol(kind, isSplitViewEnabled_), 12));
        button->set_has_frame(false);
        button->set_size_request(22, 22);
        button->set_name("developer-control-" + DeveloperToolbarControlKinds::rawValue(kind));
        button->set_tooltip_text(title(kind, isSplitViewEnabled_) + "\n" + shortcutText(kind));
        views::setAccessibleLabel(*button, title(kind, isSplitViewEnabled_));
        button->set_sensitive(Selection::isImplemented(kind));
        button->signal_clicked().connect([this, kind] { perform(kind); });
        if (kind == K::siteInfo)
            siteInfoButton_ = button;
        controls_.append(*button);
    }
}

void DeveloperToolbar::rebuildMenu() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->add_css_class("orvane-developer-menu");
    auto* header = Gtk::make_managed<Gtk::Label>(tr("Shown Controls"));
    header->add_css_class("dim-label");
    header->set_xalign(0);
    box->append(*header);
    std::string current = storedControls();
    // The menu lists hidden kinds too, since this is where they are brought back; unimplemented
    // ones appear but cannot be ticked.
    for (K kind : Selection::allKinds) {
        bool selected = Selection::isSelected(current, kind);
        auto* item = Gtk::make_managed<Gtk::CheckButton>(title(kind, isSplitViewEnabled_));
        // Set before the toggled handler is connected. The other way round, filling the menu would
        // itself flip the stored choice.
        item->set_active(selected);
        item->set_name("developer-menu-" + DeveloperToolbarControlKinds::rawValue(kind));
        item->set_sensitive(Selection::isImplemented(kind));
        item->signal_toggled().connect([this, kind] {
            // The menu closes before the list is stored, because storing leads to rebuildMenu,
            // which replaces the item whose handler is still running.
            menu_->popdown();
            toggleControl(kind);
        });
        box->append(*item);
    }
    box->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    auto* reset = Gtk::make_managed<Gtk::Button>(tr("Reset to Zir Controls"));
    reset->set_has_frame(false);
    reset->signal_clicked().connect([this] {
        menu_->popdown();
        resetControls();
    });
    box->append(*reset);
    menu_->set_child(*box);
}

void DeveloperToolbar::showSiteInfo(Gtk::Widget& anchor) {
    siteInfo_ = std::make_unique<Gtk::Popover>();
    siteInfo_->set_child(*siteInfoContent());
    siteInfo_->set_parent(anchor);
    siteInfo_->set_position(Gtk::PositionType::BOTTOM);
    siteInfo_->popup();
}

// Makes a fresh content tree for each call, used when the popover opens and again when the page
// moves under an open one. The host, scheme and port come from parsing urlText_, while the closing
// note judges url_, so both must describe the same page.
Gtk::Widget* DeveloperToolbar::siteInfoContent() {
    auto parsed = Url::parse(urlText_);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_name("developer-site-info");
    box->set_size_request(300, -1);
    box->set_margin_start(14);
    box->set_margin_end(14);
    box->set_margin_top(14);
    box->set_margin_bottom(14);
    auto* headerBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    headerBox->append(*Gtk::make_managed<views::SymbolImage>("info.circle", 14));
    auto* header = Gtk::make_managed<Gtk::Label>(DeveloperSiteInfo::hostText(parsed));
    header->add_css_class("heading");
    headerBox->append(*header);
    box->append(*headerBox);
    box->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    row(*box, tr("Address"), urlText_);
    row(*box, tr("Scheme"), DeveloperSiteInfo::schemeText(parsed));
    row(*box, tr("Port"), DeveloperSiteInfo::portText(parsed));
    auto* toggleRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* toggleLabel = Gtk::make_managed<Gtk::Label>(tr("Developer Mode"));
    toggleLabel->set_hexpand(true);
    toggleLabel->set_xalign(0);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    // Switched on before the handler is connected, so that building the content does not report a
    // change of developer mode.
    toggle->set_active(true);
    // The false at the end connects this ahead of the switch's default handler, which the returned
    // true then keeps from running.
    toggle->signal_state_set().connect(
        [this](bool state) {
            if (callbacks_.onSetDeveloperMode)
                callbacks_.onSetDeveloperMode(state);
            return true; // the shown value stays on; the toolbar goes away instead
        },
        false);
    toggleRow->append(*toggleLabel);
    toggleRow->append(*toggle);
    box->append(*toggleRow);
    auto* note = Gtk::make_managed<Gtk::Label>(DeveloperSiteInfo::noteText(isLocalDevelopment(url_)));
    note->add_css_class("dim-label");
    note->set_xalign(0);
    box->append(*note);
    return box;
}

} // namespace orvane::views
