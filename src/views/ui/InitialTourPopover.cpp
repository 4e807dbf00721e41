#include "views/ui/InitialTourPopover.h"

#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/InitialTourModel.h"
#include "stores/OnboardingModel.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/ShortcutKeyPressReader.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/WelcomeViewsStyle.h"

#include <algorithm>
#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>
#include <sigc++/trackable.h>

namespace orvane::views {
namespace {

constexpr int popoverWidth = 330;

Gtk::PositionType positionFor(TourArrowEdge edge, Gtk::TextDirection direction) {
    const bool rtl = direction == Gtk::TextDirection::RTL;
    switch (edge) {
    case TourArrowEdge::top:
        return Gtk::PositionType::BOTTOM;
    case TourArrowEdge::bottom:
        return Gtk::PositionType::TOP;
    case TourArrowEdge::leading:
        return rtl ? Gtk::PositionType::LEFT : Gtk::PositionType::RIGHT;
    case TourArrowEdge::trailing:
        return rtl ? Gtk::PositionType::RIGHT : Gtk::PositionType::LEFT;
    }
    return Gtk::PositionType::RIGHT;
}

// A control scrolled out of its list's view (many pinned tabs above the New
// Tab row) would put the bubble off the screen, where X11 finds no monitor
// for it: the bubble points at the nearest edge of that view instead.
void clipToScrolledView(GtkWidget* anchor, GtkWidget* host, graphene_rect_t& bounds) {
    GtkWidget* scrolled = gtk_widget_get_ancestor(anchor, GTK_TYPE_SCROLLED_WINDOW);
    graphene_rect_t view;
    if (!scrolled || !gtk_widget_is_ancestor(scrolled, host) ||
        !gtk_widget_compute_bounds(scrolled, host, &view) || view.size.width < 1 || view.size.height < 1)
        return;
    auto clip = [](float& origin, float& size, float low, float extent) {
        const float high = low + extent;
        const float start = std::clamp(origin, low, high - 1);
        const float end = std::clamp(origin + size, start + 1, high);
        origin = start;
        size = end - start;
    };
    clip(bounds.origin.x, bounds.size.width, view.origin.x, view.size.width);
    clip(bounds.origin.y, bounds.size.height, view.origin.y, view.size.height);
}

constexpr const char* hidesBubblesKey = "orvane-hides-tour-bubbles";

sigc::signal<void()>& layersChanged() {
    static sigc::signal<void()> signal;
    return signal;
}

bool hiddenByItsLayer(GtkWidget* widget) {
    for (; widget; widget = gtk_widget_get_parent(widget))
        if (g_object_get_data(G_OBJECT(widget), hidesBubblesKey))
            return true;
    return false;
}

} // namespace

void setTourBubblesHiddenIn(Gtk::Widget& layer, bool hidden) {
    GObject* object = G_OBJECT(layer.gobj());
    if ((g_object_get_data(object, hidesBubblesKey) != nullptr) == hidden)
        return;
    g_object_set_data(object, hidesBubblesKey, hidden ? GINT_TO_POINTER(1) : nullptr);
    layersChanged().emit();
}

InitialTourPopover::InitialTourPopover(BrowserWindowModel& model, InitialTourTip tip)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14), tip_(tip) {
    WelcomeViewsStyle::install();
    set_name("initial-tour-" + InitialTourTips::identifier(tip));
    setAccessibleLabel(*this, InitialTourTips::title(tip));
    set_margin(16);
    set_size_request(popoverWidth - 32, -1);
    set_layout_manager(MaxWidthLayout::create(popoverWidth - 32));

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* symbol = Gtk::make_managed<SymbolImage>(InitialTourTips::symbolName(tip), 17);
    symbol->add_css_class("orvane-welcome-symbol");
    symbol->set_size_request(28, 28);
    header->append(*symbol);
    auto* title = Gtk::make_managed<Gtk::Label>(InitialTourTips::title(tip));
    title->add_css_class("orvane-welcome-headline");
    title->set_xalign(0);
    // Longer key caps (a changed shortcut) take their room from the title, never past the bubble.
    title->set_wrap(true);
    title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title->set_hexpand(true);
    title->set_margin_end(8);
    header->append(*title);
    // The keys in force as the bubble opens: the user may have changed them.
    const Preferences& preferences = model.store().preferences();
    auto* shortcut = Gtk::make_managed<Gtk::Label>(InitialTourTips::shortcut(tip, preferences));
    shortcut->set_name("initial-tour-shortcut");
    shortcut->add_css_class("orvane-tour-shortcut");
    shortcut->set_visible(!shortcut->get_text().empty());
    setAccessibleLabel(*shortcut, InitialTourTips::accessibilityShortcutLabel(tip, preferences));
    header->append(*shortcut);
    column->append(*header);

    auto* detail = Gtk::make_managed<Gtk::Label>(InitialTourTips::detail(tip, preferences));
    detail->add_css_class("orvane-welcome-callout");
    detail->set_wrap(true);
    detail->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    detail->set_xalign(0);
    column->append(*detail);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* skip = Gtk::make_managed<Gtk::Button>(tr("Skip Tour"));
    skip->set_name("initial-tour-skip");
    buttonTreatment(*skip, ButtonTreatment::secondaryPlain);
    skip->signal_clicked().connect([&model] { model.onboarding().completeInitialTour(); });
    skip->set_hexpand(true);
    skip->set_halign(Gtk::Align::START);
    buttons->append(*skip);
    if (!isFirstTip()) {
        auto* back = Gtk::make_managed<Gtk::Button>(tr("Back"));
        back->set_name("initial-tour-back");
        buttonTreatment(*back, ButtonTreatment::bordered);
        back->signal_clicked().connect([&model] { model.initialTour().showPreviousInitialTourTip(); });
        buttons->append(*back);
    }
    next_ = Gtk::make_managed<Gtk::Button>(isLastTip() ? tr("Done") : tr("Next"));
    next_->set_name("initial-tour-next");
    buttonTreatment(*next_, ButtonTreatment::borderedProminent);
    next_->signal_clicked().connect([&model] { model.initialTour().showNextInitialTourTip(); });
    buttons->append(*next_);
    column->append(*buttons);
    append(*column);
}

InitialTourPopoverModifier::InitialTourPopoverModifier(Gtk::Widget& host, BrowserWindowModel& model,
                                                       InitialTourTip tip, TourArrowEdge arrowEdge)
    : host_(host), model_(model), tip_(tip) {
    popover_ = Gtk::make_managed<Gtk::Popover>();
    popover_->set_parent(host);
    popoverWidget_ = refGObject(GTK_WIDGET(popover_->gobj()));
    popover_->set_position(positionFor(arrowEdge, host.get_direction()));
    popover_->signal_closed().connect(sigc::mem_fun(*this, &InitialTourPopoverModifier::closed));
    // The bubble holds the keyboard while it shows; the window's shortcuts
    // (the first tip asks for one) still reach the window.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this, keys = keys.get()](guint, guint, Gdk::ModifierType state) {
            GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(host_.gobj()));
            if (!holdsShortcutModifier(state) || !root)
                return false;
            return bool(gtk_event_controller_key_forward(keys->gobj(), root));
        },
        false);
    popover_->add_controller(keys);
    tipObserver_ = model.initialTour().initialTourTip.signalChanged().connect([this] { sync(); });
    layerObserver_ = layersChanged().connect([this] { sync(); });
}

InitialTourPopoverModifier::~InitialTourPopoverModifier() {
    closingOurselves_ = true;
    takeDownPopover(*popover_);
}

void InitialTourPopoverModifier::attach(Gtk::Widget& anchor) {
    anchor_ = &anchor;
    anchorObserver_ = anchor.signal_destroy().connect([this] {
        anchor_ = nullptr;
        anchorMapObserver_.disconnect();
    });
    // Placed once the control has its place on screen.
    anchorMapObserver_ = anchor.signal_map().connect([this] {
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &InitialTourPopoverModifier::sync));
    });
    sync();
}

bool InitialTourPopoverModifier::isHidden() const {
    return hiddenByItsLayer(host_.gobj()) || (anchor_ && hiddenByItsLayer(anchor_->gobj()));
}

void InitialTourPopoverModifier::sync() {
    const bool current = model_.initialTour().initialTourTip() == tip_;
    // Taken down before its layer moves: a bubble pointing past the screen's
    // edge has no monitor on X11.
    if (!current || isHidden()) {
        if (popover_->get_visible()) {
            closingOurselves_ = true;
            popover_->popdown();
            closingOurselves_ = false;
            // The window's focus stays on the closed bubble's button, where
            // keys go nowhere: it goes back to the window, whose handlers
            // give the typing to the palette (or the page) that took its place.
            GtkRoot* root = gtk_widget_get_root(host_.gobj());
            GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
            if (focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(popover_->gobj())))
                gtk_root_set_focus(root, nullptr);
        }
        return;
    }
    if (!anchor_ || !anchor_->get_mapped() || !host_.get_mapped())
        return;
    if (!point())
        return;
    if (popover_->get_visible())
        return;
    // A fresh bubble each time: the content follows the tip's texts.
    auto* content = Gtk::make_managed<InitialTourPopover>(model_, tip_);
    popover_->set_child(*content);
    popover_->popup();
    // Return presses Next (or Done): it has the focus.
    content->nextButton().grab_focus();
    // The control may still move (the sidebar settling, the assistant sliding in): follow it.
    if (!tick_.isRunning())
        tick_.start(host_, [this](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (popover_->get_visible() && anchor_ && anchor_->get_mapped())
                point();
            return popover_->get_visible();
        });
}

bool InitialTourPopoverModifier::point() {
    if (anchor_ == &host_)
        return true;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(anchor_->gobj(), host_.gobj(), &bounds))
        return false;
    clipToScrolledView(anchor_->gobj(), host_.gobj(), bounds);
    const Gdk::Rectangle rect(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                              static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
    Gdk::Rectangle current;
    if (!popover_->get_pointing_to(current) || current.get_x() != rect.get_x() ||
        current.get_y() != rect.get_y() || current.get_width() != rect.get_width() ||
        current.get_height() != rect.get_height())
        popover_->set_pointing_to(rect);
    return true;
}

void InitialTourPopoverModifier::closed() {
    if (closingOurselves_)
        return;
    // Also reported when the host leaves the screen; only a close while it
    // stays on screen is the user's dismissal.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &InitialTourPopoverModifier::checkDismissal));
}

void InitialTourPopoverModifier::checkDismissal() {
    if (!host_.get_mapped() || isHidden() || popover_->get_visible() ||
        model_.initialTour().initialTourTip() != tip_)
        return;
    // Closed because another window took the focus (the Quit question of
    // Ctrl+Q, another program): no answer to the tip. The bubble comes back
    // with the window's focus, and a quit leaves the tour to resume.
    auto* window = dynamic_cast<Gtk::Window*>(host_.get_root());
    if (window && !window->is_active()) {
        if (!windowActiveObserver_.connected())
            windowActiveObserver_ = window->property_is_active().signal_changed().connect([this, window] {
                if (!window->is_active())
                    return;
                windowActiveObserver_.disconnect();
                sync();
            });
        return;
    }
    model_.onboarding().completeInitialTour();
}

void initialTourPopover(Gtk::Widget& anchor, InitialTourTip tip, BrowserWindowModel& model,
                        TourArrowEdge arrowEdge) {
    auto* modifier = new InitialTourPopoverModifier(anchor, model, tip, arrowEdge);
    anchor.signal_destroy().connect([modifier] { delete modifier; });
    modifier->attach(anchor);
}

} // namespace orvane::views
