/*
 * Provides the widgets for choosing and showing a Space's icon and for choosing its profile. In
 * the icon picker the tabs and the search field both lead to rebuildGrid(), which filters the
 * options and makes a button for each match. A click goes through pick() to the callbacks given at
 * construction; the pickers store no choice themselves, so the owner has to keep it. The preview
 * is driven from outside through update(), which replaces its content when a value has changed.
 */
#include "views/spaces/SpaceIconPicker.h"

#include "platform/Localization.h"
#include "views/InterfaceStyle.h"
#include "views/spaces/SpaceThemeControls.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SpaceColorPaint.h"
#include "views/ui/SymbolImage.h"
#include "views/ui/VectorPathDrawing.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdio>

namespace orvane::views {

namespace {

// Stands for "no icon" wherever a symbol name is passed: the clear button picks it, and the
// preview draws a dashed outline for it.
constexpr const char* noIcon = "square.dashed";

Gtk::Button* plainButton(Gtk::Widget& child) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    buttonTreatment(*button, ButtonTreatment::plain);
    button->set_child(child);
    return button;
}

// Colours a symbol with a fixed colour of its own.
void tintSymbol(Gtk::Widget& image, const Gdk::RGBA& color) {
    // The provider is added to this one widget's style context, so the catch-all selector colours
    // nothing else. Its priority is one above the application's, which lets it win over the
    // colours of the application's style sheet.
    auto provider = Gtk::CssProvider::create();
    char css[96];
    // Channels from 0 to 1 become whole numbers from 0 to 255, and adding 0.5 rounds to the
    // nearest: 0.5 gives 127.5 + 0.5 = 128.
    std::snprintf(css, sizeof css, "* { color: rgba(%d,%d,%d,%.3f); }", int(color.get_red() * 255 + 0.5),
                  int(color.get_green() * 255 + 0.5), int(color.get_blue() * 255 + 0.5), color.get_alpha());
    provider->load_from_data(css);
    image.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// Turns a profile tint into the toolkit's colour type, fully opaque.
Gdk::RGBA named(const SpaceRgb& rgb) {
    Gdk::RGBA color;
    color.set_rgba(rgb.red, rgb.green, rgb.blue, 1);
    return color;
}

} // namespace

// --- icon picker ---------------------------------------------------------------------

SpaceIconPicker::SpaceIconPicker(std::string selectedSymbolName, std::function<void()> willDismiss,
                                 std::function<void(const std::string&)> choose)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), selected_(std::move(selectedSymbolName)),
      willDismiss_(std::move(willDismiss)), choose_(std::move(choose)), options_(SpaceIconOptions::make()) {
    installSpaceThemeStyle();
    set_name("space-icon-picker");
    add_css_class("space-icon-picker");
    set_size_request(332, 368);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* segments = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    segments->add_css_class("linked");
    segments->set_size_request(216, -1);
    setAccessibleLabel(*segments, tr("Icon Type"));
    // tabs_ is filled in the order of allSpaceIconPickerModes, and setMode() relies on the two
    // having matching indexes.
    for (auto mode : allSpaceIconPickerModes) {
        auto* tab = Gtk::make_managed<Gtk::ToggleButton>(title(mode));
        tab->set_hexpand(true);
        tab->set_name("space-icon-tab-" + rawValue(mode));
        if (!tabs_.empty())
            tab->set_group(*tabs_.front());
        // Set before the handler is connected, because setMode() uses the search field and the
        // grid, which do not exist yet.
        tab->set_active(mode == mode_);
        // Changing tabs emits toggled on two buttons, the one switched off and the one switched
        // on; the test lets the second act alone.
        tab->signal_toggled().connect([this, tab, mode] {
            if (tab->get_active())
                setMode(mode);
        });
        tabs_.push_back(tab);
        segments->append(*tab);
    }
    header->append(*segments);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    header->append(*space);
    auto* trash = Gtk::make_managed<SymbolImage>("trash", 15);
    trash->add_css_class("space-theme-symbol");
    auto* clear = plainButton(*trash);
    clear->add_css_class("space-icon-cell");
    clear->set_size_request(28, 28);
    clear->set_name("space-icon-clear");
    clear->set_tooltip_text(tr("Clear Icon"));
    setAccessibleLabel(*clear, tr("Clear Icon"));
    clear->signal_clicked().connect([this] { pick(noIcon); });
    header->append(*clear);
    append(*header);

    auto* searchRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    searchRow->add_css_class("space-icon-search");
    auto* glass = Gtk::make_managed<SymbolImage>("magnifyingglass", 14);
    glass->add_css_class("space-theme-symbol");
    glass->set_opacity(0.6);
    searchRow->append(*glass);
    search_ = Gtk::make_managed<Gtk::Entry>();
    search_->set_has_frame(false);
    search_->set_hexpand(true);
    search_->set_name("space-icon-search");
    search_->set_placeholder_text(searchPlaceholder(mode_));
    // Filtering runs at each change of the text, so the grid follows the typing with no extra key
    // press.
    search_->signal_changed().connect([this] { rebuildGrid(); });
    searchRow->append(*search_);
    append(*searchRow);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // The width is not scrollable and must hold all six columns. Vertically the content scrolls
    // without a visible scrollbar.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    scroller->set_vexpand(true);
    grid_ = Gtk::make_managed<Gtk::FlowBox>();
    grid_->set_selection_mode(Gtk::SelectionMode::NONE);
    // Equal minimum and maximum fix the grid at six columns, whatever the number of matches.
    grid_->set_min_children_per_line(6);
    grid_->set_max_children_per_line(6);
    grid_->set_column_spacing(10);
    grid_->set_row_spacing(10);
    grid_->set_homogeneous(true);
    // Keeps the rows at the top; a few matches would otherwise be stretched over the free height.
    grid_->set_valign(Gtk::Align::START);
    grid_->set_margin_top(2);
    grid_->set_margin_bottom(2);
    // The keyboard focuses a cell's grid child, not its button: Return or
    // Space there chooses the icon as a click on it does.
    grid_->signal_child_activated().connect([](Gtk::FlowBoxChild* child) {
        // FlowBox wraps each button in a child of its own, so the button has to be fetched from
        // inside it. Activating it runs the same clicked handler as the pointer does.
        if (auto* cell = child ? dynamic_cast<Gtk::Button*>(child->get_child()) : nullptr)
            cell->activate();
    });
    scroller->set_child(*grid_);
    append(*scroller);
    rebuildGrid();
    // Opened to find an icon: what is typed at once is the search.
    signal_map().connect([this] { search_->grab_focus(); });
}

// Setting the text emits changed, and that rebuilds the grid, so no call is needed here.
void SpaceIconPicker::setQuery(const std::string& query) {
    search_->set_text(query);
}

// Reached from a tab or by a direct call. In a direct call, activating the matching tab emits
// toggled and enters this method a second time; that inner call finds the tab already active and
// goes no deeper. mode_ is set first, so both passes filter by the same mode.
void SpaceIconPicker::setMode(SpaceIconPickerMode mode) {
    mode_ = mode;
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (allSpaceIconPickerModes[i] == mode && !tabs_[i]->get_active())
            tabs_[i]->set_active(true);
    search_->set_placeholder_text(searchPlaceholder(mode));
    rebuildGrid();
}

// Throws away the cells and makes new ones for the options that match the current tab and search
// text. With no match the grid is left empty.
void SpaceIconPicker::rebuildGrid() {
    while (auto* child = grid_->get_first_child())
        grid_->remove(*child);
    shown_ = options_.filtered(mode_, search_->get_text());
    for (const auto& option : shown_) {
        Gtk::Widget* glyph;
        // An option that has an emoji is shown as text, and any other as a symbol image.
        if (auto emoji = option.emoji()) {
            auto* label = Gtk::make_managed<Gtk::Label>(*emoji);
            label->add_css_class("space-icon-emoji");
            glyph = label;
        } else {
            auto* image = Gtk::make_managed<SymbolImage>(option.symbolName, 17);
            image->add_css_class("space-theme-symbol");
            glyph = image;
        }
        auto* cell = plainButton(*glyph);
        cell->add_css_class("space-icon-cell");
        // The mark shows the symbol passed at construction. pick() does not change it, so a picker
        // that stayed open would keep marking the old one.
        if (option.symbolName == selected_)
            cell->add_css_class("selected");
        cell->set_name("space-icon-" + option.symbolName);
        cell->set_tooltip_text(option.title);
        setAccessibleLabel(*cell, option.title);
        // The handler keeps a copy, because shown_, where the option lives, is replaced at the
        // next rebuild.
        const std::string symbol = option.symbolName;
        cell->signal_clicked().connect([this, symbol] { pick(symbol); });
        grid_->append(*cell);
    }
}

// willDismiss_ runs before choose_, so the owner can prepare while the picker is still open; in
// the Space composer choose_ closes the popover that contains it. Either callback may be empty.
void SpaceIconPicker::pick(const std::string& symbolName) {
    if (willDismiss_)
        willDismiss_();
    if (choose_)
        choose_(symbolName);
}

// --- profile picker ------------------------------------------------------------------

SpaceProfilePicker::SpaceProfilePicker(SpaceDataMode selected, std::function<void(SpaceDataMode)> choose)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 7) {
    // Makes a row for each data mode and marks the selected one with a check and a style class.
    // The mark is fixed at construction, so showing another selection takes a new picker.
    installSpaceThemeStyle();
    set_name("space-profile-picker");
    add_css_class("space-profile-picker");
    set_size_request(240, -1);
    for (auto mode : allSpaceDataModes) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* symbol = Gtk::make_managed<SymbolImage>(symbolName(mode), 16);
        // A fixed minimum width lines up the texts of the rows even though their symbols differ in
        // width.
        symbol->set_size_request(21, -1);
        tintSymbol(*symbol, named(tint(mode)));
        row->append(*symbol);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        texts->set_valign(Gtk::Align::CENTER);
        auto* name = Gtk::make_managed<Gtk::Label>(title(mode));
        name->add_css_class("space-profile-title");
        name->set_xalign(0);
        name->set_ellipsize(Pango::EllipsizeMode::END);
        auto* about = Gtk::make_managed<Gtk::Label>(detailText(mode));
        about->add_css_class("space-profile-detail");
        about->set_xalign(0);
        about->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*name);
        texts->append(*about);
        texts->set_hexpand(true);
        row->append(*texts);
        if (mode == selected) {
            auto* check = Gtk::make_managed<SymbolImage>("checkmark", 13);
            check->add_css_class("space-profile-check");
            check->set_margin_start(8);
            row->append(*check);
        }
        auto* button = plainButton(*row);
        button->add_css_class("space-profile-row");
        if (mode == selected)
            button->add_css_class("selected");
        button->set_name("space-profile-" + rawValue(mode));
        // Each button holds its own copy of the callback. It is called without a test, so it must
        // not be empty.
        button->signal_clicked().connect([choose, mode] { choose(mode); });
        append(*button);
    }
}

// --- icon preview --------------------------------------------------------------------

SpaceIconPreview::SpaceIconPreview() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
    installSpaceThemeStyle();
    set_size_request(26, 26);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
}

// Shows a symbol name as one of three things: a dashed outline for no icon, an emoji as text, or a
// tinted symbol. An emoji ignores both colours. Calls with unchanged values return at once, so the
// owner can call this at each refresh without rebuilding the widget.
void SpaceIconPreview::update(const std::string& symbolName, const std::optional<std::string>& themeColorHex,
                              const std::optional<Gdk::RGBA>& foreground) {
    if (hasContent_ && symbolName == shownSymbol_ && themeColorHex == shownHex_ &&
        foreground == shownForeground_)
        return;
    // Lets the first call through even when its arguments equal the initial values of the
    // remembered ones.
    hasContent_ = true;
    shownSymbol_ = symbolName;
    shownHex_ = themeColorHex;
    shownForeground_ = foreground;
    while (auto* child = get_first_child())
        remove(*child);
    Gtk::Widget* content;
    if (symbolName == noIcon) {
        auto* outline = Gtk::make_managed<Gtk::DrawingArea>();
        outline->set_content_width(26);
        outline->set_content_height(26);
        // The foreground is captured by value, since the caller's optional may be gone when GTK
        // draws.
        outline->set_draw_func([outline, foreground](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
            Gdk::RGBA stroke;
            // Of a given foreground just the three colour channels count; the outline sets its
            // own, fainter alpha. Without one, the colour is looked up at each drawing, so it
            // follows the widget's current colour scheme.
            if (foreground)
                stroke.set_rgba(foreground->get_red(), foreground->get_green(), foreground->get_blue(), 0.46);
            else
                stroke = InterfaceStyle::color(InterfaceStyle::schemeOf(*outline), "tertiaryLabel");
            // The path is inset by half the line width because a stroke spreads to both sides of
            // it. At 26 by 26 it starts at 0.8 and is 24.4 wide, so the stroke covers 0 to 26 and
            // is not cut off.
            const double lw = 1.6, r = 8, x = lw / 2, y = lw / 2, cw = w - lw, ch = h - lw;
            appendRoundedRect(cr, x, y, cw, ch, r);
            cr->set_line_width(lw);
            cr->set_dash(std::vector<double>{5, 4}, 0);
            cr->set_source_rgba(stroke.get_red(), stroke.get_green(), stroke.get_blue(), stroke.get_alpha());
            cr->stroke();
        });
        content = outline;
    } else if (auto emoji = SpaceIconOption::emoji(symbolName)) {
        auto* label = Gtk::make_managed<Gtk::Label>(*emoji);
        label->add_css_class("space-icon-preview-emoji");
        content = label;
    } else {
        auto* image = Gtk::make_managed<SymbolImage>(symbolName, 14);
        // The given foreground wins over the identity colour. The image is new at each update, so
        // it carries a single tint provider.
        tintSymbol(*image, foreground.value_or(identityColor(themeColorHex)));
        content = image;
    }
    // Expanding gives the content the whole width of the box, which the centring then needs to
    // have an effect.
    content->set_hexpand(true);
    content->set_halign(Gtk::Align::CENTER);
    content->set_valign(Gtk::Align::CENTER);
    append(*content);
}

} // namespace orvane::views
