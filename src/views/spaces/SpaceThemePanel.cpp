/*
 * Builds the theme editor's widgets once and afterwards only updates them in place. Clicks, drags
 * and slider moves go to the panel model; its change callback runs refresh(), which copies the
 * model's state back into the controls, and then the host's callback. The input handlers do not
 * restyle widgets themselves, so what is shown follows from the model alone. The three make
 * functions must run before the first refresh(), because they store the widget pointers it uses
 * without a null check.
 */
#include "views/spaces/SpaceThemePanel.h"

#include "platform/Localization.h"
#include "stores/SpaceComposer.h"
#include "views/InterfaceStyle.h"
#include "views/spaces/SpaceThemeControls.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SpaceColorPaint.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/overlay.h>

#include <numbers>

namespace orvane::views {

SpaceThemePanel::SpaceThemePanel(SpaceComposer& composer, std::function<void()> changed)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), model_(composer, SpaceComposer::themeOptions()),
      changed_(std::move(changed)) {
    installSpaceThemeStyle();
    set_name("space-theme-panel");
    add_css_class("space-theme-panel");
    set_size_request(372, -1);
    append(*makeField());
    append(*makePaletteRow());
    append(*makeLowerControls());
    // Set only now that the three rows exist, since refresh() dereferences their pointers. The
    // panel refreshes before the host is told, so the host's callback finds the controls up to
    // date. The callback may be empty.
    model_.onChange = [this] {
        refresh();
        if (changed_)
            changed_();
    };
    // The dots come from the colours, and the window previews them, once shown.
    signal_map().connect([this] { model_.appear(); });
    // Fills in the initial state directly, so the host's callback does not run during
    // construction.
    refresh();
}

// The colour field is the overlay's main child and so gives the overlay its size; the appearance
// row and the colour buttons float over its top and bottom edges.
Gtk::Widget* SpaceThemePanel::makeField() {
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    field_ = Gtk::make_managed<ThemeColorField>();
    field_->onDrag = [this](int index, const ThemeDotPosition& position) {
        model_.updateDotPosition(index, position);
    };
    overlay->set_child(*field_);

    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    top->set_halign(Gtk::Align::CENTER);
    top->set_valign(Gtk::Align::START);
    top->set_margin_top(12);
    for (auto appearance : allSpaceThemeAppearances) {
        auto* image = Gtk::make_managed<SymbolImage>(symbolName(appearance), 17);
        image->add_css_class("space-theme-symbol");
        auto* button = Gtk::make_managed<Gtk::Button>();
        buttonTreatment(*button, ButtonTreatment::plain);
        button->add_css_class("space-theme-choice");
        button->set_child(*image);
        button->set_name("space-theme-appearance-" + symbolName(appearance));
        button->set_tooltip_text(title(appearance));
        setAccessibleLabel(*button, title(appearance));
        // Copies `appearance`, as the loop variable is gone by the time of a click. The handler
        // does not mark the button as selected: refresh() does that from the pairs kept in
        // appearanceButtons_.
        button->signal_clicked().connect([this, appearance] { model_.selectAppearance(appearance); });
        appearanceButtons_.emplace_back(button, appearance);
        top->append(*button);
    }
    overlay->add_overlay(*top);

    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 28);
    bottom->set_halign(Gtk::Align::CENTER);
    bottom->set_valign(Gtk::Align::END);
    bottom->set_margin_bottom(15);
    // The three buttons start in their default state; refresh() sets which of them can be used
    // from the model.
    addButton_ = themeIconButton("plus", tr("Add Color"), [this] { model_.addAuxiliaryColor(); });
    addButton_->set_name("space-theme-add-color");
    removeButton_ = themeIconButton("minus", tr("Remove Color"), [this] { model_.removeAuxiliaryColor(); });
    removeButton_->set_name("space-theme-remove-color");
    harmonyButton_ = Gtk::make_managed<ThemeHarmonyButton>([this] { model_.toggleHarmony(); });
    bottom->append(*addButton_);
    bottom->append(*removeButton_);
    bottom->append(*harmonyButton_);
    overlay->add_overlay(*bottom);
    return overlay;
}

// The two arrows only ask the model for another page. The stack follows in refresh(), so a page
// changed by the model itself is shown in the same way.
Gtk::Widget* SpaceThemePanel::makePaletteRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    row->set_halign(Gtk::Align::CENTER);
    row->set_size_request(-1, 32);
    row->set_margin_top(10);
    previousButton_ =
        themeIconButton("chevron.left", tr("Previous Colors"), [this] { model_.pagePalette(-1); });
    previousButton_->set_name("space-theme-previous-colors");
    nextButton_ = themeIconButton("chevron.right", tr("More Colors"), [this] { model_.pagePalette(1); });
    nextButton_->set_name("space-theme-more-colors");

    // Eight 28-point swatches 9 apart, each drawn in a frame one point wider on
    // every side for its selection ring: the stack clips its sliding pages.
    pages_ = Gtk::make_managed<Gtk::Stack>();
    // Eight frames of 30 and seven gaps of 7 make 240 + 49 = 289. The gap of 7 plus one point of
    // frame on either side gives the 9 between two discs. Change the three numbers together, or
    // the stack cuts off or pads the last swatch.
    pages_->set_size_request(289, 32);
    pages_->set_transition_duration(180);
    pages_->set_overflow(Gtk::Overflow::HIDDEN);
    // Every page is made once; a swatch reads the selected colour as it draws.
    for (int page = 0; page < model_.pageCount(); ++page) {
        auto* swatches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
        swatches->set_valign(Gtk::Align::CENTER);
        for (const auto& [name, hex] : model_.paletteOptions(page)) {
            auto* swatch = Gtk::make_managed<Gtk::DrawingArea>();
            swatch->set_content_width(30);
            swatch->set_content_height(30);
            // The draw and click handlers outlive this loop, so each holds its own copy of the
            // text rather than a reference into the options list.
            const std::string swatchHex = hex;
            swatch->set_draw_func(
                [this, swatch, swatchHex](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
                    const Gdk::RGBA color = spaceColor(swatchHex);
                    // In the 30-point frame the centre is at 15, so the disc runs from 1 to 29 and
                    // leaves one point all round for the outer ring.
                    const double cx = w / 2.0, cy = h / 2.0, r = 14;
                    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), 1);
                    cr->arc(cx, cy, r, 0, 2 * std::numbers::pi);
                    cr->fill();
                    // Compares the exact text, so the model's hex must match the palette's in
                    // spelling and letter case for the ring to appear.
                    if (model_.selectedHex() != swatchHex)
                        return;
                    // A 3-point line at radius 12.5 covers 11 to 14, just inside the disc's edge.
                    // The 1-point line below, at radius 14.5, covers 14 to 15 and so ends at the
                    // frame.
                    cr->set_source_rgba(1, 1, 1, 1);
                    cr->set_line_width(3);
                    cr->arc(cx, cy, r - 1.5, 0, 2 * std::numbers::pi);
                    cr->stroke();
                    // The scheme is looked up at each draw, so the ring takes the current colour
                    // without the page being rebuilt.
                    const Gdk::RGBA ring =
                        InterfaceStyle::color(InterfaceStyle::schemeOf(*swatch), "sidebarText");
                    cr->set_source_rgba(ring.get_red(), ring.get_green(), ring.get_blue(), 0.68);
                    cr->set_line_width(1);
                    cr->arc(cx, cy, r + 0.5, 0, 2 * std::numbers::pi);
                    cr->stroke();
                });
            auto* button = Gtk::make_managed<Gtk::Button>();
            buttonTreatment(*button, ButtonTreatment::plain);
            button->add_css_class("space-theme-icon-button");
            button->set_child(*swatch);
            // Leaves out the first character of the hex text. The text must not be empty, as
            // substr(1) throws on an empty string.
            button->set_name("space-theme-swatch-" + swatchHex.substr(1));
            button->set_tooltip_text(tr(name));
            setAccessibleLabel(*button, tr(name));
            button->signal_clicked().connect([this, swatchHex] { model_.selectPaletteColor(swatchHex); });
            // Collects the swatches of all pages in one list, for refresh() to redraw.
            swatches_.push_back(swatch);
            swatches->append(*button);
        }
        // The child's name is the page index in decimal; refresh() forms the same text to pick the
        // page.
        pages_->add(*swatches, std::to_string(page));
    }
    row->append(*previousButton_);
    row->append(*pages_);
    row->append(*nextButton_);
    return row;
}

Gtk::Widget* SpaceThemePanel::makeLowerControls() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    row->set_margin_start(8);
    row->set_margin_end(8);
    row->set_margin_top(12);
    row->set_margin_bottom(2);
    slider_ = Gtk::make_managed<ThemeWaveSlider>(SpaceThemePanelModel::minimumOpacity,
                                                 SpaceThemePanelModel::maximumOpacity);
    slider_->onChange = [this](double value) { model_.setOpacity(value); };
    dial_ = Gtk::make_managed<ThemeTextureDial>(SpaceThemePanelModel::textureStepCount);
    dial_->onChange = [this](double value) { model_.setTexture(value); };
    dial_->set_valign(Gtk::Align::CENTER);
    // An empty box that takes the spare width, which keeps the slider at the start of the row and
    // the dial at its end.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    row->append(*slider_);
    row->append(*space);
    row->append(*dial_);
    return row;
}

void SpaceThemePanel::refresh() {
    field_->setValues(model_.activeHexes(), model_.dotPositions(), model_.fieldIntensity(),
                      model_.fieldPatternOpacity());
    for (auto& [button, appearance] : appearanceButtons_) {
        if (appearance == model_.appearance())
            button->add_css_class("selected");
        else
            button->remove_css_class("selected");
    }
    // A button its own key press disables would take the focus out of the
    // panel: its counterpart, enabled by the same press, takes it instead.
    const std::pair<Gtk::Button*, Gtk::Button*> counterparts[] = {{addButton_, removeButton_},
                                                                  {removeButton_, addButton_},
                                                                  {previousButton_, nextButton_},
                                                                  {nextButton_, previousButton_}};
    // Looked up before any sensitivity changes, since a button disabled below may no longer have
    // the focus when the second loop runs.
    Gtk::Button* focused = nullptr;
    for (auto [button, counterpart] : counterparts)
        if (button->has_focus())
            focused = button;
    addButton_->set_sensitive(model_.canAddColor());
    removeButton_->set_sensitive(model_.canRemoveColor());
    harmonyButton_->setState(model_.usesHarmony(), model_.isHarmonyEnabled());
    previousButton_->set_sensitive(model_.canPageBack());
    nextButton_->set_sensitive(model_.canPageForward());
    // If canPageForward() turns false while the next button has the focus, the previous button
    // takes it, provided it is enabled. With both disabled, nothing is grabbed.
    for (auto [button, counterpart] : counterparts)
        if (button == focused && !button->is_sensitive() && counterpart->is_sensitive())
            counterpart->grab_focus();
    // Brings the index into the range of existing pages: with three pages, 5 shows page 2 and -1
    // shows page 0. There must be at least one page, as std::clamp needs an upper bound no lower
    // than the lower one.
    const std::string page = std::to_string(std::clamp(model_.palettePage(), 0, model_.pageCount() - 1));
    if (pages_->get_visible_child_name().raw() != page) {
        // The type is set before the child changes, because the change starts the animation. A
        // forward step slides left, so the new page enters from the right. An unchanged page skips
        // this and does not animate.
        pages_->set_transition_type(model_.palettePageDirection() > 0
                                        ? Gtk::StackTransitionType::SLIDE_LEFT
                                        : Gtk::StackTransitionType::SLIDE_RIGHT);
        pages_->set_visible_child(page);
    }
    // The old and the new selection may lie on different pages, so the swatches of all pages are
    // redrawn.
    for (auto* swatch : swatches_)
        swatch->queue_draw();
    slider_->setValues(model_.opacity(), model_.accentHex(), model_.areControlsEnabled());
    dial_->setValues(model_.texture(), model_.accentHex(), model_.areControlsEnabled());
}

} // namespace orvane::views
