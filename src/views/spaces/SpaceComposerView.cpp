/*
 * Lays out a form over a SpaceComposer, which holds the values being edited. Each control writes
 * its value into composer_ and then calls refresh(), which derives from it what the form shows:
 * text colours, icon preview, profile pill, theme dot and whether the primary button can be
 * pressed. The icon, profile and theme popovers get new content at each opening, so they start
 * from the composer's current values. The constructor calls composer_.appear() before it builds
 * the rows, because the rows read their first values from the composer.
 */
#include "views/spaces/SpaceComposerView.h"

#include "models/SpaceThemeReadability.h"
#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/WindowBackdropModel.h"
#include "views/InterfaceStyle.h"
#include "views/spaces/SpaceIconPicker.h"
#include "views/spaces/SpaceThemeControls.h"
#include "views/spaces/SpaceThemePanel.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ContextMenu.h"
#include "views/ui/CssClass.h"
#include "views/ui/SpaceColorPaint.h"
#include "views/ui/SymbolImage.h"

#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/root.h>

#include <algorithm>
#include <numbers>

namespace orvane::views {

namespace {

Gtk::Label* label(const std::string& text, const char* cssClass) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->add_css_class(cssClass);
    return l;
}

Gtk::DrawingArea* colorDot(const std::string& hex, int size) {
    auto* dot = Gtk::make_managed<Gtk::DrawingArea>();
    dot->set_content_width(size);
    dot->set_content_height(size);
    dot->set_valign(Gtk::Align::CENTER);
    // The colour is resolved once and copied into the draw function, so a dot keeps the colour it
    // was made with; refresh() makes a new dot when the theme changes.
    const Gdk::RGBA color = spaceColor(hex);
    dot->set_draw_func([color](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
        cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), 1);
        // Half the shorter side is the radius, so the dot stays round in any area: 10 by 10 gives
        // centre (5, 5) and radius 5.
        cr->arc(w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * std::numbers::pi);
        cr->fill();
    });
    return dot;
}

Gtk::Popover* popoverOn(Gtk::Widget& anchor, Gtk::PositionType position) {
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    // A popover attached with set_parent() is not managed by its anchor, so it is taken down when
    // the anchor is destroyed.
    popover->set_parent(anchor);
    popover->set_position(position);
    anchor.signal_destroy().connect([popover] { takeDownPopover(*popover); });
    return popover;
}

// WCAG contrast of two opaque colours.
double contrast(const Gdk::RGBA& a, const Gdk::RGBA& b) {
    auto luminance = [](const Gdk::RGBA& c) {
        return SpaceThemeReadability::relativeLuminance(c.get_red(), c.get_green(), c.get_blue());
    };
    return SpaceThemeReadability::contrastRatio(luminance(a), luminance(b));
}

Gtk::Button* plainButton(Gtk::Widget& child) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    buttonTreatment(*button, ButtonTreatment::plain);
    button->set_child(child);
    return button;
}

// What a screen reader says of the profile pill: the texts inside a button do not name it.
std::string profileName(SpaceDataMode mode) {
    return tr("Profile") + ": " + title(mode);
}

} // namespace

SpaceComposerView::SpaceComposerView(BrowserWindowModel& model, SpaceComposerMode mode)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), model_(model), composer_(model, mode) {
    installSpaceThemeStyle();
    set_name("space-composer");
    add_css_class("space-composer");
    // An edit shows the Space's own values from the start.
    composer_.appear();
    hasAppeared_ = true;
    // makeHeader() returns null for the first Space, whose form starts directly with the name row.
    if (auto* header = makeHeader())
        append(*header);
    append(*makeNameRow());
    // Without this row profilePill_ and profileButton_ stay null, and refresh() skips them.
    if (composer_.showsProfileRow())
        append(*makeProfileRow());
    append(*makeThemeButton());
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    // The expanding spacer takes up the spare height and so pushes the buttons to the bottom.
    spacer->set_vexpand(true);
    append(*spacer);

    primaryButton_ = Gtk::make_managed<Gtk::Button>(primaryButtonTitle(mode));
    buttonTreatment(*primaryButton_, ButtonTreatment::borderedProminent);
    primaryButton_->add_css_class("orvane-large");
    primaryButton_->set_name("space-primary-button");
    primaryButton_->set_hexpand(true);
    primaryButton_->signal_clicked().connect([this] { composer_.save(); });
    append(*primaryButton_);
    // The first Space has no Cancel button.
    if (mode != SpaceComposerMode::initial) {
        auto* cancel = Gtk::make_managed<Gtk::Button>(tr("Cancel"));
        buttonTreatment(*cancel, ButtonTreatment::secondaryPlain);
        cancel->set_name("space-cancel-button");
        cancel->set_margin_top(8);
        cancel->set_margin_bottom(6);
        cancel->signal_clicked().connect([this] { composer_.cancel(); });
        append(*cancel);
    }
    // A new Space (the first one too) starts with the name field focused, after this turn.
    if (mode != SpaceComposerMode::edit)
        signal_map().connect([this] {
            // The focus is requested from an idle handler, and the form may be unmapped again
            // before that runs, so the field's state is checked then. Returning false makes the
            // handler run once. The member also holds the idle that the icon picker starts on
            // closing.
            focusIdle_ = Glib::signal_idle().connect([this] {
                if (nameField_->get_mapped())
                    nameField_->grab_focus();
                return false;
            });
        });
    // Tied to unmapping, not to destruction, so the composer is told as soon as the form leaves
    // the screen.
    signal_unmap().connect([this] { composer_.disappear(); });
    // Comes last because it fills widgets that the steps above create.
    refresh();
}

SpaceComposerView::~SpaceComposerView() = default;

Gtk::Widget* SpaceComposerView::makeHeader() {
    if (composer_.mode() == SpaceComposerMode::initial)
        return nullptr;
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    header->set_margin_top(34);
    header->set_margin_bottom(32);
    // Large text makes the title wider than the sidebar: it wraps as the subtitle does.
    auto* heading = label(title(composer_.mode()), "space-composer-title");
    heading->set_wrap(true);
    heading->set_justify(Gtk::Justification::CENTER);
    header->append(*heading);
    auto* sub = label(subtitle(composer_.mode()), "space-composer-subtitle");
    sub->set_wrap(true);
    sub->set_justify(Gtk::Justification::CENTER);
    header->append(*sub);
    return header;
}

// Builds the icon button with its picker and the name field. The field gets its first text before
// its changed handler is connected, so that filling it in neither counts as an edit nor calls
// refresh() on a half-built form.
Gtk::Widget* SpaceComposerView::makeNameRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->add_css_class("space-composer-field");
    row->set_size_request(-1, 40);
    iconPreview_ = Gtk::make_managed<SpaceIconPreview>();
    iconButton_ = plainButton(*iconPreview_);
    iconButton_->set_tooltip_text(tr("Change Icon"));
    setAccessibleLabel(*iconButton_, tr("Change Icon"));
    iconButton_->set_name("space-icon-button");
    iconButton_->set_valign(Gtk::Align::CENTER);
    // The preview's own 26 points: the name field takes the rest of the row.
    iconButton_->set_hexpand(false);
    row->append(*iconButton_);
    iconPicker_ = popoverOn(*iconButton_, Gtk::PositionType::LEFT);
    // Closing the picker, by whatever route, leaves the name field unfocused.
    iconPicker_->signal_closed().connect([this] {
        // Deferred to an idle handler so that it runs after the popover has finished closing and
        // any focus change that comes with it.
        focusIdle_ = Glib::signal_idle().connect([this] {
            if (auto* root = get_root())
                root->unset_focus();
            return false;
        });
    });
    iconButton_->signal_clicked().connect([this] {
        // The button works as a switch: a click while the picker is open closes it and builds no
        // new one.
        if (iconPicker_->get_visible()) {
            iconPicker_->popdown();
            return;
        }
        // A new picker each time: empty search, Emojis tab.
        iconPicker_->set_child(*Gtk::make_managed<SpaceIconPicker>(
            composer_.symbolName, [this] { nameField_->select_region(0, 0); },
            [this](const std::string& symbol) {
                // The symbol is stored before refresh(), which reads it for the preview. Closing
                // the popover also sets off the handler above that clears the focus.
                composer_.symbolName = symbol;
                iconPicker_->popdown();
                refresh();
            }));
        iconPicker_->popup();
    });

    nameField_ = Gtk::make_managed<Gtk::Entry>();
    nameField_->set_has_frame(false);
    nameField_->set_hexpand(true);
    nameField_->set_placeholder_text(tr("Space Name"));
    nameField_->set_name("space-name-field");
    nameField_->set_text(composer_.name);
    setAccessibleLabel(*nameField_, tr("Space Name"));
    nameChanged_ = nameField_->signal_changed().connect([this] {
        const std::string typed = nameField_->get_text();
        // The composer decides which text is kept. If it returned "abc" for a typed "abcd", the
        // field would be set back to "abc" with the cursor at the end.
        const std::string& kept = composer_.editName(typed);
        if (kept != typed) {
            // Writing the text back emits changed again; blocking the handler keeps that from
            // reaching editName() as a second edit.
            nameChanged_.block();
            nameField_->set_text(kept);
            nameField_->set_position(-1);
            nameChanged_.unblock();
        }
        refresh();
    });
    // Return in the name does what the primary button does, and nothing while it is disabled.
    nameField_->signal_activate().connect([this] {
        // The pointer is tested because this row is built before the primary button.
        if (primaryButton_ && primaryButton_->is_sensitive())
            primaryButton_->activate();
    });
    row->append(*nameField_);
    return row;
}

// Builds the row with the profile pill, whose popover offers the data modes. The pill's label and
// its button are both kept, since refresh() has to update the visible text and the accessible name
// together.
Gtk::Widget* SpaceComposerView::makeProfileRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->add_css_class("space-composer-row");
    row->set_size_request(-1, 40);
    auto* caption = label(tr("Profile"), "space-composer-row-title");
    caption->set_hexpand(true);
    caption->set_xalign(0);
    // With large text the caption gives way to the pill within the sidebar's width.
    caption->set_ellipsize(Pango::EllipsizeMode::END);
    row->append(*caption);
    profilePill_ = label(title(composer_.dataMode), "space-composer-pill");
    profileButton_ = plainButton(*profilePill_);
    auto* pill = profileButton_;
    pill->set_name("space-profile-button");
    setAccessibleLabel(*pill, profileName(composer_.dataMode));
    pill->set_valign(Gtk::Align::CENTER);
    row->append(*pill);
    profilePicker_ = popoverOn(*pill, Gtk::PositionType::RIGHT);
    pill->signal_clicked().connect([this] {
        if (profilePicker_->get_visible()) {
            profilePicker_->popdown();
            return;
        }
        profilePicker_->set_child(
            *Gtk::make_managed<SpaceProfilePicker>(composer_.dataMode, [this](SpaceDataMode mode) {
                // The mode is stored first, because refresh() takes the pill's text from the
                // composer.
                composer_.dataMode = mode;
                profilePicker_->popdown();
                refresh();
            }));
        profilePicker_->popup();
    });
    return row;
}

Gtk::Widget* SpaceComposerView::makeThemeButton() {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    content->set_halign(Gtk::Align::CENTER);
    auto* dotHolder = Gtk::make_managed<Gtk::Box>();
    // The member holds the dot's container, not the dot: refresh() swaps the dot inside it and
    // hides the container when there is no colour, which also removes the gap before the caption.
    themeDot_ = dotHolder;
    content->append(*dotHolder);
    content->append(*label(tr("Edit Theme"), "space-composer-row-title"));
    auto* button = plainButton(*content);
    button->add_css_class("space-composer-row");
    button->set_size_request(-1, 40);
    button->set_name("space-theme-button");
    setAccessibleLabel(*button, tr("Edit Theme"));
    themeEditor_ = popoverOn(*button, Gtk::PositionType::RIGHT);
    button->signal_clicked().connect([this] {
        if (themeEditor_->get_visible()) {
            themeEditor_->popdown();
            return;
        }
        // A new panel each time: first palette page, harmony on.
        themeEditor_->set_child(*Gtk::make_managed<SpaceThemePanel>(composer_, [this] { refresh(); }));
        themeEditor_->popup();
    });
    return button;
}

// Brings the widgets in line with composer_ and can be called any number of times. The null checks
// cover widgets that are not there, such as the profile pill in a form without that row.
void SpaceComposerView::refresh() {
    // A new Space's colour turns the texts black or white over its preview.
    const bool themed = composer_.isThemePreviewActive();
    // The two conditions exclude each other, so at most one class is set, and neither when no
    // preview is active.
    setCssClass(*this, "theme-preview-dark", themed && composer_.usesDarkForeground());
    setCssClass(*this, "theme-preview-light", themed && !composer_.usesDarkForeground());
    if (primaryButton_)
        primaryButton_->set_sensitive(composer_.canSave());
    if (iconPreview_) {
        // Over the new Space's own colour its symbol takes the form's text colour.
        std::optional<Gdk::RGBA> iconForeground;
        if (themed) {
            // Left empty, iconForeground lets the preview use the Space's identity colour. During
            // a theme preview it becomes a slightly translucent black or white, matching the
            // foreground the composer chose.
            iconForeground.emplace();
            if (composer_.usesDarkForeground())
                iconForeground->set_rgba(0, 0, 0, 0.82);
            else
                iconForeground->set_rgba(1, 1, 1, 0.88);
        } else if (composer_.mode() == SpaceComposerMode::edit && composer_.themeColorHex) {
            // An edit shows the Space's tint behind the form: a symbol in a
            // colour too close to it takes the form's text colour instead.
            const ColorScheme scheme = InterfaceStyle::schemeOf(*this);
            Gdk::RGBA behind = InterfaceStyle::color(scheme, "workspaceBackground");
            if (auto tint = WindowBackdropModel::make(model_.store(), model_.spaceSetup()).tint) {
                // Lays the tint over the opaque background channel by channel. With a background
                // of 1.0, a tint of 0.2 and an opacity of 0.25, the result is 1.0 * 0.75 + 0.2 *
                // 0.25 = 0.8. The clamp keeps both weights between 0 and 1.
                const double a = std::clamp(tint->opacity, 0.0, 1.0);
                behind.set_rgba(behind.get_red() * (1 - a) + tint->color.red * a,
                                behind.get_green() * (1 - a) + tint->color.green * a,
                                behind.get_blue() * (1 - a) + tint->color.blue * a, 1);
            }
            // Below a ratio of 3 the symbol is too hard to make out. A tint equal to the identity
            // colour at full opacity gives 1, so the sidebar's text colour is used.
            if (contrast(identityColor(composer_.themeColorHex), behind) < 3)
                iconForeground = InterfaceStyle::color(scheme, "sidebarText");
        }
        iconPreview_->update(composer_.symbolName, composer_.themeColorHex, iconForeground);
    }
    if (profilePill_) {
        profilePill_->set_text(title(composer_.dataMode));
        setAccessibleLabel(*profileButton_, profileName(composer_.dataMode));
    }
    if (auto* holder = dynamic_cast<Gtk::Box*>(themeDot_)) {
        // The old dot is removed first; otherwise each refresh would add another one.
        while (auto* child = holder->get_first_child())
            holder->remove(*child);
        if (composer_.themeColorHex)
            holder->append(*colorDot(*composer_.themeColorHex, 10));
        holder->set_visible(composer_.themeColorHex.has_value());
    }
}

} // namespace orvane::views
