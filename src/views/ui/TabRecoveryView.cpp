#include "views/ui/TabRecoveryView.h"

#include "views/ui/ButtonTreatment.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/ShellOverlayStyle.h"
#include "web/WidgetFocus.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/root.h>
#include <gtkmm/shortcutcontroller.h>

namespace orvane::views {

namespace {
constexpr int kHostMaxWidth = 380;
constexpr int kGuidanceMaxWidth = 420;

Gtk::Widget& limited(Gtk::Widget& child, int maxWidth) {
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->set_layout_manager(MaxWidthLayout::create(maxWidth));
    box->set_halign(Gtk::Align::CENTER);
    box->append(child);
    return *box;
}
} // namespace

std::optional<std::string> TabRecoveryView::failedHost(const TabLoadFailure& failure) {
    if (!failure.failedURL || !failure.failedURL->host() || failure.failedURL->host()->empty())
        return std::nullopt;
    return failure.failedURL->host();
}

TabRecoveryView::TabRecoveryView(TabLoadFailure failure, std::function<void()> onRetry)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), failure_(std::move(failure)), onRetry_(std::move(onRetry)),
      symbol_(failure_.symbolName(), 26) {
    installShellOverlayStyle();
    set_name("tab-recovery-view");
    add_css_class("orvane-recovery-page");
    set_hexpand(true);
    set_vexpand(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   failure_.title().c_str(), -1);

    stack_.set_halign(Gtk::Align::CENTER);
    stack_.set_valign(Gtk::Align::CENTER);
    stack_.set_vexpand(true);

    iconCircle_.add_css_class("orvane-recovery-icon");
    iconCircle_.set_halign(Gtk::Align::CENTER);
    symbol_.add_css_class("dim-label");
    symbol_.set_halign(Gtk::Align::CENTER);
    symbol_.set_valign(Gtk::Align::CENTER);
    symbol_.set_vexpand(true);
    iconCircle_.append(symbol_);
    stack_.append(iconCircle_);

    title_.set_text(failure_.title());
    title_.add_css_class("orvane-recovery-title");
    title_.set_justify(Gtk::Justification::CENTER);
    // A split pane may be narrower than the title or the button's words on
    // one line: they wrap there instead of running past the pane's edges.
    title_.set_wrap(true);
    title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title_.set_natural_wrap_mode(Gtk::NaturalWrapMode::NONE);
    stack_.append(title_);

    if (auto host = failedHost(failure_)) {
        host_.set_text(*host);
        host_.add_css_class("orvane-recovery-host");
        host_.add_css_class("dim-label");
        host_.set_single_line_mode(true);
        host_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        stack_.append(limited(host_, kHostMaxWidth));
    }

    guidance_.set_text(failure_.guidance());
    guidance_.add_css_class("orvane-recovery-guidance");
    guidance_.add_css_class("dim-label");
    guidance_.set_wrap(true);
    guidance_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    guidance_.set_justify(Gtk::Justification::CENTER);
    stack_.append(limited(guidance_, kGuidanceMaxWidth));

    retry_.set_label(failure_.retryTitle());
    if (auto* label = dynamic_cast<Gtk::Label*>(retry_.get_child())) {
        label->set_wrap(true);
        label->set_natural_wrap_mode(Gtk::NaturalWrapMode::NONE);
        label->set_justify(Gtk::Justification::CENTER);
    }
    retry_.set_name("tab-recovery-retry");
    retry_.set_halign(Gtk::Align::CENTER);
    retry_.add_css_class("orvane-large");
    buttonTreatment(retry_, ButtonTreatment::borderedProminent);
    retry_.signal_clicked().connect([this] {
        if (onRetry_)
            onRetry_();
    });
    stack_.append(retry_);
    append(stack_);

    // The default button: Return retries while the page has the keyboard,
    // unless a focused control takes it first.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::LOCAL);
    for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter}) {
        shortcuts->add_shortcut(
            Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key, Gdk::ModifierType(0)),
                                  Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                      retry_.activate();
                                      return true;
                                  })));
    }
    add_controller(shortcuts);
    // A click on the page gives it the keyboard, so that Return reaches the
    // shortcut above instead of the page underneath.
    set_focusable(true);
    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([this](int, double, double) { grab_focus(); });
    add_controller(click);

    // The keyboard in the page this one covers would type into what cannot
    // be seen, and Return would not retry: such focus comes here, whenever
    // it is given to the page (by a tab switch or the window's own choice).
    signal_map().connect([this] {
        auto* root = get_root();
        if (!root)
            return;
        rootFocus_ = ScopedSignalHandler::connect(
            root->gobj(), "notify::focus-widget",
            G_CALLBACK(+[](TabRecoveryView* view) { view->takeCoveredFocus(); }), this, G_CONNECT_SWAPPED);
        takeCoveredFocus();
    });
    // A window left holding the keyboard in a page taken away keeps that
    // page alive until the focus moves on: it is let go of here.
    signal_unmap().connect([this] {
        rootFocus_ = {};
        if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj())); root && holdsFocus(GTK_WIDGET(gobj())))
            gtk_root_set_focus(root, nullptr);
    });
}

void TabRecoveryView::takeCoveredFocus() {
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(gobj()));
    GtkWidget* covered = GTK_IS_OVERLAY(parent) ? gtk_overlay_get_child(GTK_OVERLAY(parent)) : nullptr;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (covered && focus && (focus == covered || gtk_widget_is_ancestor(focus, covered)))
        grab_focus();
}

} // namespace orvane::views
