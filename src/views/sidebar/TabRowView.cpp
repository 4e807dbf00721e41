#include "views/sidebar/TabRowView.h"

#include "models/BrowserCommandTitles.h"
#include "models/DisplayTitle.h"
#include "models/SidebarAccessibilitySlug.h"
#include "platform/Localization.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/CssClass.h"
#include "views/ui/Spinner.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/Tooltip.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <sigc++/adaptors/track_obj.h>

#include <utility>

namespace orvane::views {

namespace {

Gtk::Widget* faviconWidget(const BrowserTab& tab, int size) {
    if (auto texture = faviconTexture(tab.faviconData)) {
        auto* image = Gtk::make_managed<Gtk::Image>(texture);
        image->set_pixel_size(size);
        return image;
    }
    return Gtk::make_managed<SymbolImage>(tab.faviconSymbol, size);
}

using FocusFunction = gboolean (*)(GtkWidget*, GtkDirectionType);
FocusFunction boxFocus = nullptr;

// A box only passes the focus on among its children: the row takes it before
// its buttons going forward, after them going back.
gboolean rowFocus(GtkWidget* row, GtkDirectionType direction) {
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    if (gtk_widget_is_focus(row))
        return forward && boxFocus(row, direction);
    if (gtk_widget_get_focus_child(row)) {
        if (boxFocus(row, direction))
            return true;
        return !forward && gtk_widget_grab_focus(row);
    }
    if (!forward && boxFocus(row, direction))
        return true;
    return gtk_widget_grab_focus(row);
}

void initRowClass(void* klass, void*) {
    auto* widget = GTK_WIDGET_CLASS(klass);
    boxFocus = widget->focus;
    widget->focus = rowFocus;
}

} // namespace

TabRowFocusClass::TabRowFocusClass() : Glib::ExtraClassInit(initRowClass) {}

std::optional<std::string> TabRowView::audioIndicatorIcon(const TabMediaMarks& media) {
    if (!media.hasMedia)
        return std::nullopt;
    if (media.isMuted)
        return "speaker.slash.fill";
    if (media.isPlaying)
        return "speaker.wave.2.fill";
    return std::nullopt;
}

std::vector<std::string> TabRowView::menuTitles(const BrowserTab& tab, const TabMediaMarks& media) {
    std::vector<std::string> titles;
    if (media.hasMedia)
        titles.push_back(media.isMuted ? tr("Unmute Tab") : tr("Mute Tab"));
    titles.push_back(tab.isFavorite ? tr("Remove from Favorites") : tr("Add to Favorites"));
    titles.push_back(tab.isPinned ? tr("Unpin Tab") : tr("Pin Tab"));
    titles.push_back(BrowserCommandTitles::duplicateTab());
    titles.push_back(tr("Open in Split View"));
    titles.push_back(tr("Close Tab"));
    return titles;
}

TabRowView::TabRowView(const BrowserTab& tab, bool isActive, bool isSplit, const TabMediaMarks& media,
                       bool isLoading, Actions actions)
    : Glib::ObjectBase("OrvaneTabRowView"), Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), tab_(tab),
      actions_(std::move(actions)) {
    installSidebarStyle();
    add_css_class("sidebar-row");
    // A title of stacked marks would draw across the rows above and below.
    set_overflow(Gtk::Overflow::HIDDEN);
    append(faviconSlot_);
    faviconSlot_.set_size_request(16, 16);
    showMedia(media);

    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_single_line_mode(true);
    title_.set_xalign(0);
    title_.set_hexpand(true);
    setActive(isActive);
    append(title_);

    if (isSplit)
        append(*Gtk::make_managed<SymbolImage>("rectangle.split.2x1", 12));

    closeButton_.add_css_class("sidebar-plain-button");
    closeButton_.set_child(*Gtk::make_managed<SymbolImage>("xmark", 10));
    closeButton_.set_size_request(14, 14);
    setTooltip(closeButton_, tr("Close Tab"));
    closeButton_.set_name("tab-row-close-button");
    closeButton_.set_opacity(0);
    closeButton_.set_can_target(false);
    closeButton_.signal_clicked().connect([this] {
        if (actions_.onClose)
            actions_.onClose();
    });
    append(closeButton_);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_motion().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    add_controller(motion);

    // Buttons claim their own clicks, so a click here is on the row itself.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([this](int count, double, double) {
        if (count == 1 && actions_.onSelect)
            actions_.onSelect();
    });
    add_controller(click);
    // A middle click closes the tab, as in every other browser's tab list.
    auto middle = Gtk::GestureClick::create();
    middle->set_button(GDK_BUTTON_MIDDLE);
    middle->signal_released().connect([this](int count, double, double) {
        if (count == 1 && actions_.onClose)
            actions_.onClose();
    });
    add_controller(middle);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { showMenu(x, y); });
    add_controller(secondary);

    // The keyboard reaches the row itself, not only its close button, which
    // shows while the focus is in the row: Return or the space bar selects
    // the tab, the Menu key or Shift+F10 opens its menu.
    set_focusable(true);
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] { setFocusWithin(true); });
    focus->signal_leave().connect([this] { setFocusWithin(false); });
    add_controller(focus);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            const auto mods = state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                                       Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
            const bool menu = (key == GDK_KEY_Menu && mods == Gdk::ModifierType{}) ||
                              (key == GDK_KEY_F10 && mods == Gdk::ModifierType::SHIFT_MASK);
            if (menu) {
                showMenu(get_width() / 2.0, get_height() / 2.0);
                return true;
            }
            const bool activates = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter ||
                                   key == GDK_KEY_ISO_Enter || key == GDK_KEY_space ||
                                   key == GDK_KEY_KP_Space;
            // On the close button the key is the button's.
            if (activates && mods == Gdk::ModifierType{} && has_focus() && actions_.onSelect) {
                actions_.onSelect();
                return true;
            }
            return false;
        },
        false);
    add_controller(keys);

    showTab(tab);
    setLoading(isLoading);
}

void TabRowView::showTab(const BrowserTab& tab) {
    // Only what the row shows is touched.
    const bool first = !faviconSlot_.get_child();
    const bool titleChanged = first || tab.title != tab_.title;
    const bool faviconChanged =
        first || tab.faviconData != tab_.faviconData || tab.faviconSymbol != tab_.faviconSymbol;
    tab_ = tab;
    if (titleChanged) {
        set_name("tab-row-" + orvaneAccessibilitySlug(tab.title));
        const std::string shown = DisplayTitle::shown(tab.title);
        setTooltip(*this, shown);
        setAccessibleLabel(*this, shown);
        title_.set_text(shown);
    }
    // Favicon slot; the spinner covers a transparent favicon while loading.
    if (faviconChanged) {
        faviconSlot_.set_child(*faviconWidget(tab, 16));
        faviconSlot_.get_child()->set_opacity(isLoading_ ? 0 : 1);
    }
}

void TabRowView::setLoading(bool loading) {
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    faviconSlot_.get_child()->set_opacity(loading ? 0 : 1);
    if (spinner_) {
        faviconSlot_.remove_overlay(*spinner_);
        spinner_ = nullptr;
    }
    if (loading) {
        spinner_ = Gtk::make_managed<Spinner>();
        spinner_->set_size_request(9, 9);
        spinner_->set_halign(Gtk::Align::CENTER);
        spinner_->set_valign(Gtk::Align::CENTER);
        spinner_->start();
        faviconSlot_.add_overlay(*spinner_);
    }
}

void TabRowView::showMedia(const TabMediaMarks& media) {
    if (media == media_)
        return;
    media_ = media;
    auto icon = audioIndicatorIcon(media);
    if (!icon) {
        if (sound_)
            remove(*std::exchange(sound_, nullptr));
        return;
    }
    if (!sound_) {
        sound_ = Gtk::make_managed<Gtk::Button>();
        sound_->add_css_class("sidebar-plain-button");
        soundSymbol_ = Gtk::make_managed<SymbolImage>(*icon, 11);
        sound_->set_child(*soundSymbol_);
        sound_->set_size_request(16, 16);
        sound_->set_name("tab-row-sound-button");
        sound_->signal_clicked().connect([this] {
            if (actions_.onToggleMute)
                actions_.onToggleMute();
        });
        insert_child_after(*sound_, faviconSlot_);
    }
    soundSymbol_->setSymbol(*icon);
    setTooltip(*sound_, media.isMuted ? tr("Unmute Tab") : tr("Mute Tab"));
}

void TabRowView::setActive(bool active) {
    setCssClass(*this, "active", active);
    setCssClass(title_, "sidebar-secondary", !active);
}

void TabRowView::setHovering(bool hovering) {
    if (hovering == isHovering_)
        return;
    isHovering_ = hovering;
    setCssClass(*this, "hovered", hovering);
    showCloseButton();
}

void TabRowView::setFocusWithin(bool within) {
    focusWithin_ = within;
    showCloseButton();
}

void TabRowView::showCloseButton() {
    closeButton_.set_opacity(isHovering_ || focusWithin_ ? 1 : 0);
    closeButton_.set_can_target(isHovering_);
}

void TabRowView::showMenu(double x, double y) {
    auto titles = menuTitles(tab_, media_);
    // The titles' order, with the mute entry first only when it is listed.
    std::vector<std::function<void()> Actions::*> members{&Actions::onToggleFavorite, &Actions::onTogglePin,
                                                          &Actions::onDuplicate, &Actions::onOpenInSplit,
                                                          &Actions::onClose};
    if (titles.size() > members.size())
        members.insert(members.begin(), &Actions::onToggleMute);
    std::vector<ContextMenuEntry> entries;
    // A row given no action for an entry offers none.
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (actions_.*members[i])
            entries.push_back({titles[i], actions_.*members[i], {}});
    // GTK sends the row no leave once its menu has held the pointer, so the
    // hover look would stay after the pointer went; the next motion over the
    // row brings it back.
    popUpContextMenu(*this, x, y, std::move(entries), "tab-row-menu", [this] {
        Glib::signal_idle().connect_once(sigc::track_obj([this] { setHovering(false); }, *this));
    });
}

} // namespace orvane::views
