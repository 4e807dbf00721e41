/*
 * Shows the command palette as a card over a click-catching backdrop, and turns typing, keys and
 * clicks into calls on the CommandPaletteModel, which holds the query, commands and selection.
 * update() follows the model's presented state and starts each new session afresh. Typed text
 * reaches the model through textChanged, and rebuild then brings the field, header and rows in
 * line with the model; rowsChanged does so for the header and rows alone. Row widgets and icons
 * are reused and compared with what they already show. handleKey and takeTyping return whether
 * they took the key.
 */
#include "views/palette/CommandPaletteView.h"

#include "models/DisplayTitle.h"
#include "models/SpaceComposerModels.h"
#include "platform/Localization.h"
#include "platform/UnicodeText.h"
#include "services/pages/FaviconService.h"
#include "stores/BrowserStore.h"
#include "views/palette/PaletteBrandMark.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ShortcutKeyPressReader.h"
#include "views/ui/SymbolImage.h"
#include "web/WidgetFocus.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/picture.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <utility>

namespace orvane::views {
namespace {

// Expects components from 0 to 1 and gives each two hex digits: 0.5 becomes 127.5, rounds to 128
// and prints as "80".
std::string hexColor(const PaletteColor& color) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(color.red * 255)),
                  static_cast<int>(std::lround(color.green * 255)),
                  static_cast<int>(std::lround(color.blue * 255)));
    return text;
}

// The sRGB relative luminance used for contrast ratios: each component is made linear first, then
// weighted. Black gives 0 and white gives 1, which is why white's side of the ratio is 1 + 0.05.
double relativeLuminance(const PaletteColor& color) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

// The provider's colour, darkened as far as white text on it needs to read
// at 4.5:1 (several providers' own colours are too light for that).
PaletteColor tintUnderWhiteText(PaletteColor color) {
    // Each step keeps 94% of every component, so the hue stays. The loop aims at 4.6, a little
    // over the 4.5 needed, so that rounding to hex digits cannot drop below it. Pure white takes
    // 13 steps, to about 0.447, or "#727272"; a colour already dark enough takes none.
    for (int step = 0; step < 40 && 1.05 / (relativeLuminance(color) + 0.05) < 4.6; ++step)
        color = {color.red * 0.94, color.green * 0.94, color.blue * 0.94};
    return color;
}

// More than a row's line can show: a pasted text is laid out only this far.
constexpr std::size_t rowTextLimit = 400;

std::string rowText(const std::string& text) {
    return text.size() > rowTextLimit ? UnicodeText::prefixCharacters(text, rowTextLimit) + "…" : text;
}

// A label keeps its layout when its text stays the same.
void setText(Gtk::Label& label, const std::string& text) {
    // Compares the shortened text, so two long texts that are cut to the same beginning count as
    // the same.
    const std::string shown = rowText(text);
    if (label.get_text().raw() != shown)
        label.set_text(shown);
}

// Makes a single line that ends in an ellipsis when space runs out. cssClass may be null for no
// class. The label is managed, so the container it is added to owns it.
Gtk::Label& label(const std::string& text, const char* cssClass) {
    auto* l = Gtk::make_managed<Gtk::Label>(rowText(text));
    l->set_single_line_mode(true);
    l->set_ellipsize(Pango::EllipsizeMode::END);
    l->set_xalign(0);
    if (cssClass)
        l->add_css_class(cssClass);
    return *l;
}

// GTK makes a bare text a part of an entry, which screen readers never see;
// the palette's field stands alone, so it is a text field of its own.
Gtk::Text& makeField() {
    // The role has to be given at construction, since GTK does not let it change once set; hence
    // the plain GObject call, wrapped afterwards.
    return *Gtk::manage(Glib::wrap(
        GTK_TEXT(g_object_new(GTK_TYPE_TEXT, "accessible-role", GTK_ACCESSIBLE_ROLE_TEXT_BOX, nullptr))));
}

} // namespace

CommandPaletteView::CommandPaletteView(BrowserStore& store, CommandPaletteModel& model)
    : store_(store), model_(model), field_(makeField()) {
    set_name("command-palette");
    set_hexpand(true);
    set_vexpand(true);

    // Clicks outside the card close the palette.
    backdrop_.add_css_class("orvane-palette-backdrop");
    backdrop_.set_hexpand(true);
    backdrop_.set_vexpand(true);
    // The gesture sits on the backdrop and not on the whole overlay. The card is laid over the
    // backdrop as its sibling, so a click on the card does not reach this handler.
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double, double) { cancel(); });
    backdrop_.add_controller(click);
    set_child(backdrop_);

    card_.add_css_class("orvane-palette-card");
    card_.set_overflow(Gtk::Overflow::HIDDEN);
    add_overlay(card_);
    // Connected to run before the default handler, so that positionCard's rectangle is the one
    // used for the card.
    signal_get_child_position().connect(sigc::mem_fun(*this, &CommandPaletteView::positionCard), false);

    header_.add_css_class("orvane-palette-header");
    headerIcon_.set_hexpand(false);
    header_.append(headerIcon_);
    chip_.set_name("command-palette-chip");
    chip_.add_css_class("orvane-palette-chip");
    chip_.set_valign(Gtk::Align::CENTER);
    chip_.set_visible(false);
    // A provider added to one widget's style context styles that widget alone, so the chip's
    // colour can be reloaded without touching anything else.
    chipStyle_ = Gtk::CssProvider::create();
    chip_.get_style_context()->add_provider(chipStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    header_.append(chip_);

    field_.set_name("command-palette-field");
    field_.add_css_class("orvane-palette-field");
    field_.set_hexpand(true);
    field_.set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(field_, tr("Command Palette"));
    field_.signal_changed().connect(sigc::mem_fun(*this, &CommandPaletteView::textChanged));
    rowsConnection_ =
        model_.signalRowsChanged().connect(sigc::mem_fun(*this, &CommandPaletteView::rowsChanged));
    // The completion is drawn over the field as two labels. The first repeats the typed text
    // unseen, only to take up its width, so the second starts where the typing ends: with "exa"
    // typed and the suffix "mple.com", the field appears to read "example.com".
    for (auto* part : {&completionTyped_, &completionSuffix_}) {
        part->add_css_class("orvane-palette-field");
        part->set_single_line_mode(true);
        completion_.append(*part);
    }
    completionTyped_.set_opacity(0);
    completionSuffix_.set_name("command-palette-completion");
    completionSuffix_.add_css_class("orvane-palette-completion");
    completion_.set_halign(Gtk::Align::START);
    completion_.set_valign(Gtk::Align::CENTER);
    // Clicks pass through the completion to the field beneath, and screen readers do not hear the
    // typed text twice.
    completion_.set_can_target(false);
    hideFromAccessibility(completion_);
    fieldStack_.set_child(field_);
    fieldStack_.add_overlay(completion_);
    fieldStack_.set_hexpand(true);
    fieldStack_.set_size_request(-1, 30);
    header_.append(fieldStack_);

    hintText_.add_css_class("orvane-palette-hint");
    hint_.append(hintText_);
    auto* cap = Gtk::make_managed<Gtk::Label>("Tab");
    cap->add_css_class("orvane-palette-keycap");
    hint_.append(*cap);
    hint_.set_margin_start(12);
    hint_.set_visible(false);
    header_.append(hint_);
    card_.append(header_);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("orvane-palette-divider");
    card_.append(*divider);

    // Rows cannot scroll sideways, so their long texts are cut with an ellipsis and the list
    // scrolls only up and down.
    results_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    results_.set_overlay_scrolling(true);
    rows_.set_margin_start(12);
    rows_.set_margin_end(12);
    rows_.set_margin_top(11);
    rows_.set_margin_bottom(11);
    results_.set_child(rows_);
    card_.append(results_);
}

CommandPaletteView::~CommandPaletteView() = default;

void CommandPaletteView::update() {
    const bool presented = model_.isCommandPalettePresented();
    // The widget's visibility still tells the state before this call, so this is the moment of
    // opening. The focus has to be read now, before the field takes it.
    if (presented && !get_visible()) {
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
        focusBefore_.reset(root ? gtk_root_get_focus(root) : nullptr);
        returnsFocus_ = false;
    }
    set_visible(presented);
    if (!presented) {
        // Forgetting the session lets the next opening pass the comparison below, whatever its ID.
        sessionID_.reset();
        // Hidden first, so the field has let go of the keyboard.
        GtkWidget* before = focusBefore_.get();
        // Only cancel() asks for the focus to return; a palette closed by running a command leaves
        // it alone. The exchange clears the request in the same step, so it cannot carry over to a
        // later closing. The remembered widget must still be mapped and in this window, as it may
        // have been hidden or moved meanwhile.
        if (std::exchange(returnsFocus_, false) && before && gtk_widget_get_mapped(before) &&
            gtk_widget_get_root(before) == gtk_widget_get_root(GTK_WIDGET(gobj())))
            refocus(before);
        focusBefore_.reset(nullptr);
        return;
    }
    // update() can be called repeatedly while the palette is open. Within one session it stops
    // here, so the query and selection are not reset under the user.
    if (sessionID_ == model_.commandPaletteSessionID())
        return;
    // Every opening starts afresh.
    sessionID_ = model_.commandPaletteSessionID();
    // Also drops the entries of pages that gave no favicon, so those are asked again in this
    // session.
    loadedFavicons_.clear();
    model_.reset();
    rebuild();
}

bool CommandPaletteView::positionCard(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
    if (widget != &card_)
        return false;
    // The model gives the card's centre while the allocation wants its top left corner: a card 700
    // wide centred at x = 500 starts at 500 - 350 = 150. Returning true makes this rectangle
    // final; for any other overlay child the default placement applies.
    const double width = model_.paletteWidth(get_width());
    const double height = model_.anchoredPaletteHeight();
    const auto [cx, cy] = model_.palettePosition(get_width(), get_height(), width);
    allocation.set_x(static_cast<int>(std::lround(cx - width / 2)));
    allocation.set_y(static_cast<int>(std::lround(cy - height / 2)));
    allocation.set_width(static_cast<int>(std::lround(width)));
    allocation.set_height(static_cast<int>(std::lround(height)));
    return true;
}

void CommandPaletteView::textChanged() {
    // set_text() in rebuild fires this signal too. Without the guard, the model's own text would
    // come back to it as if typed and start another rebuild inside the first.
    if (settingText_)
        return;
    model_.setQuery(field_.get_text());
    rebuild();
}

void CommandPaletteView::rebuild() {
    // The model's query wins when the two differ. While the user types they already agree, so the
    // field is left alone and the cursor keeps its place in the middle of a text; only a text set
    // from here puts the cursor at the end.
    if (std::string(field_.get_text()) != model_.query()) {
        settingText_ = true;
        field_.set_text(model_.query());
        field_.set_position(-1);
        settingText_ = false;
    }
    field_.set_placeholder_text(model_.placeholderText());
    rebuildContents();
    // Each focus request is honoured once. Grabbing the focus on every rebuild would move the
    // cursor, or select the whole text, after each typed character.
    if (focusedRequest_ != model_.fieldFocusRequest()) {
        focusedRequest_ = model_.fieldFocusRequest();
        focusField();
    }
    // The card's size and place are asked from the model in positionCard, which runs again only
    // with a new allocation.
    queue_allocate();
}

void CommandPaletteView::rebuildContents() {
    // Each of these reads the rows and the completion afresh: read once here.
    const auto suggestion = model_.autocompleteSuggestion();
    const auto rows = model_.visibleCommands();
    rebuildHeader(suggestion, model_.headerSearchProvider(suggestion, rows));
    rebuildRows(rows);
}

// For rows that change without typing: the field's text, cursor and focus stay as they are. A
// hidden palette can ignore the change, since its next opening rebuilds everything.
void CommandPaletteView::rowsChanged() {
    if (!get_visible())
        return;
    rebuildContents();
    queue_allocate();
}

void CommandPaletteView::rebuildHeader(const std::optional<PaletteAutocompleteSuggestion>& suggestion,
                                       const std::optional<SearchProvider>& provider) {
    const bool sidebar = model_.isSidebarAddressPalette();
    header_.set_margin_start(sidebar ? 18 : 16);
    header_.set_margin_end(sidebar ? 18 : 16);
    const int vertical = static_cast<int>(model_.paletteHeaderVerticalPadding());
    header_.set_margin_top(vertical);
    header_.set_margin_bottom(vertical);

    const auto iconProvider = model_.headerIconSearchProvider(provider);
    // The key gathers what the icon's look depends on, for placeIcon to compare. It has no page
    // address here, so the header uses only the favicon data the model hands it and never starts a
    // load.
    IconKey icon{model_.leadingSymbolName(),
                 false,
                 24,
                 model_.headerFaviconData(provider),
                 std::nullopt,
                 model_.usesCircularHeaderFavicon(provider),
                 iconProvider ? std::optional(iconProvider->id()) : std::nullopt};
    placeIcon(headerIcon_, headerIconWidget_, headerIconKey_, std::move(icon), std::nullopt, iconProvider);

    const auto& chip = model_.selectedSearchProvider();
    chip_.set_visible(chip.has_value());
    if (chip) {
        chip_.set_text(chip->name());
        const std::string tint = hexColor(tintUnderWhiteText(paletteColor(*chip)));
        // The header is rebuilt with each typed character, so the style is parsed again only when
        // the colour differs.
        if (chipTint_ != tint) {
            chipTint_ = tint;
            chipStyle_->load_from_data(".orvane-palette-chip { background-color: " + tint +
                                       "; box-shadow: 0 2px 14px alpha(" + tint + ", 0.42); }");
        }
    }

    if (suggestion && !suggestion->suffix.empty()) {
        completionTyped_.set_text(model_.query());
        completionSuffix_.set_text(suggestion->suffix);
        completion_.set_visible(true);
    } else {
        completion_.set_visible(false);
    }

    hint_.set_visible(provider && !sidebar);
    if (provider)
        hintText_.set_text(tr("Search ") + provider->name());
}

// Rows are reused by position, whichever command they show. Going from five commands to three
// repaints rows 0 to 2 and hides 3 and 4; going back to five shows those again without making new
// ones. The index rises one at a time, so makeRow always appends at exactly the index it is given.
void CommandPaletteView::rebuildRows(const std::vector<PaletteCommand>& rows) {
    visibleRowCount_ = static_cast<int>(rows.size());
    // Click handlers find their command here by position, so this copy has to match what the rows
    // show.
    shownRows_ = rows;
    const auto chip = model_.selectedSearchProvider();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        Row& row = index < rowViews_.size() ? rowViews_[index] : makeRow(index);
        showRow(row, rows[index], static_cast<int>(index) == model_.selectedCommandIndex(), chip);
    }
    // The rows past the list wait hidden, nameless as no row.
    for (std::size_t index = rows.size(); index < rowViews_.size(); ++index) {
        rowViews_[index].button->set_visible(false);
        rowViews_[index].button->set_name("");
    }
    // The same height serves as request and maximum, so the area is exactly as tall as the model
    // says and longer lists scroll inside it.
    results_.set_size_request(-1, static_cast<int>(model_.resultsAreaHeight(visibleRowCount_)));
    results_.set_max_content_height(static_cast<int>(model_.resultsAreaHeight(visibleRowCount_)));
}

CommandPaletteView::Row& CommandPaletteView::makeRow(std::size_t index) {
    Row row;
    row.button = Gtk::make_managed<Gtk::Button>();
    row.button->add_css_class("flat");
    row.button->add_css_class("orvane-palette-row");
    // A title of stacked marks would draw across the rows and the field.
    row.button->set_overflow(Gtk::Overflow::HIDDEN);
    // Clicking a row must not take the keyboard from the field; the selection is the model's and
    // does not follow GTK's focus.
    row.button->set_focusable(false);
    row.button->set_size_request(-1, 46);
    // The handler keeps the position and not a command, because the same button shows different
    // commands over time. The bounds check covers a row that the current list no longer reaches.
    row.button->signal_clicked().connect([this, index] {
        if (index >= shownRows_.size())
            return;
        // A copy, because running the command may rebuild the rows and replace shownRows_ while
        // the command is still in use.
        const PaletteCommand command = shownRows_[index];
        model_.run(command);
    });

    row.content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row.content->set_hexpand(true);
    row.title = &label({}, "orvane-palette-row-title");
    row.title->set_hexpand(false);
    row.detail = &label({}, "orvane-palette-row-detail");
    row.source = &label({}, "orvane-palette-row-detail");
    row.source->set_ellipsize(Pango::EllipsizeMode::NONE);
    // The spacer takes the spare width, which pushes the switch hint and the keycap to the right
    // edge and keeps at least 12 pixels before them.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    spacer->set_size_request(12, -1);
    row.switchHint = &label(tr("Switch to Tab"), "orvane-palette-row-detail");
    row.keycap = &label({}, "orvane-palette-keycap");
    // The icon is not among the parts: placeIcon puts it in front of the title when the row is
    // first shown.
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{row.title, row.detail, row.source, spacer,
                                                                 row.switchHint, row.keycap})
        row.content->append(*part);
    row.button->set_child(*row.content);
    rows_.append(*row.button);
    rowViews_.push_back(std::move(row));
    return rowViews_.back();
}

void CommandPaletteView::showRow(Row& row, const PaletteCommand& command, bool selected,
                                 const std::optional<SearchProvider>& chip) {
    const std::string name = "command-row-" + commandPaletteAccessibilitySlug(command.title);
    if (row.button->get_name().raw() != name)
        row.button->set_name(name);
    row.button->set_visible(true);
    // The selected row wears the provider's tint while a chip is set and the ordinary highlight
    // otherwise. The class put on last is remembered, so that it can be taken off when the
    // selection or the chip changes.
    const std::string selectedClass = !selected ? std::string()
                                      : chip    ? "orvane-palette-row-selected-chip"
                                                : "orvane-palette-row-selected";
    if (row.selectedClass != selectedClass) {
        if (!row.selectedClass.empty())
            row.button->remove_css_class(row.selectedClass);
        if (!selectedClass.empty())
            row.button->add_css_class(selectedClass);
        row.selectedClass = selectedClass;
    }
    if (chip && selected) {
        const std::string tint = hexColor(tintUnderWhiteText(paletteColor(*chip)));
        // Made only for rows that are ever selected under a chip. It can stay attached afterwards,
        // since its rule matches only while the row has the chip's class.
        if (!row.tint) {
            row.tint = Gtk::CssProvider::create();
            row.button->get_style_context()->add_provider(row.tint, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        }
        if (row.tintColor != tint) {
            row.tintColor = tint;
            row.tint->load_from_data(".orvane-palette-row-selected-chip { background-color: " + tint + "; }");
        }
    }
    if (std::string accessible = command.accessibilityLabel(); accessible != row.accessibleLabel) {
        setAccessibleLabel(*row.button, accessible);
        row.accessibleLabel = std::move(accessible);
    }

    // The command's own data comes first, then what this session has loaded for its page. An entry
    // without data, still loading or without an icon, leaves the favicon empty and makeIcon picks
    // a substitute.
    std::optional<Bytes> favicon = command.faviconData;
    if (!favicon && command.faviconPageURL)
        if (auto found = loadedFavicons_.find(command.faviconPageURL->absoluteString());
            found != loadedFavicons_.end())
            favicon = found->second;
    // The favicon data and the selection are part of the key, so a favicon that arrives later, or
    // a change of selection, replaces the icon, while other repaints keep it.
    IconKey icon{command.symbolName,
                 selected,
                 24,
                 std::move(favicon),
                 command.faviconPageURL ? std::optional(command.faviconPageURL->absoluteString())
                                        : std::nullopt,
                 false,
                 command.provider() ? std::optional(command.provider()->id()) : std::nullopt};
    placeIcon(*row.content, row.icon, row.iconKey, std::move(icon), command.faviconPageURL,
              command.provider());

    setText(*row.title, DisplayTitle::shown(command.title));
    const bool hasDetail = command.detail && !command.detail->empty();
    if (hasDetail)
        setText(*row.detail, tr("— ") + *command.detail);
    row.detail->set_visible(hasDetail);
    const bool hasSource = command.sourceLabel && !command.sourceLabel->empty();
    if (hasSource)
        setText(*row.source, tr("— ") + *command.sourceLabel);
    row.source->set_visible(hasSource);
    // The hint to switch and the shortcut share the right edge, so a row never shows both.
    const bool switchesTab = command.action.kind == PaletteAction::Kind::switchTab;
    row.switchHint->set_visible(switchesTab);
    row.keycap->set_visible(!switchesTab && command.shortcutHint);
    if (!switchesTab && command.shortcutHint)
        setText(*row.keycap, *command.shortcutHint);
}

void CommandPaletteView::placeIcon(Gtk::Box& slot, Gtk::Widget*& icon, std::optional<IconKey>& shown,
                                   IconKey key, const std::optional<Url>& faviconPageURL,
                                   const std::optional<SearchProvider>& provider) {
    // An equal key means the widget already looks right; keeping it avoids decoding the favicon
    // again on each keystroke.
    if (icon && shown == key)
        return;
    if (icon)
        slot.remove(*icon);
    icon = &makeIcon(key.symbolName, key.selected, key.size, key.faviconData, faviconPageURL, key.circular,
                     provider);
    slot.prepend(*icon);
    // Moved only now, because makeIcon above reads the key's parts by reference.
    shown = std::move(key);
}

// Uses the first that applies: a favicon that decodes, a brand mark, a Space's emoji, then a plain
// symbol. A missing favicon with a known page also starts a load, and the icon built now stands in
// until the answer comes.
Gtk::Widget& CommandPaletteView::makeIcon(const std::string& symbolName, bool selected, int size,
                                          const std::optional<Bytes>& faviconData,
                                          const std::optional<Url>& faviconPageURL, bool circular,
                                          const std::optional<SearchProvider>& provider) {
    auto* frame = Gtk::make_managed<Gtk::Box>();
    frame->set_size_request(size, size);
    frame->set_valign(Gtk::Align::CENTER);
    // The symbol centres itself; the icon keeps its own width.
    frame->set_hexpand(false);
    frame->add_css_class(circular ? "orvane-palette-icon-circle" : "orvane-palette-icon");
    if (auto texture = faviconTexture(faviconData)) {
        // An image of a fixed size: a picture would ask for the row's whole
        // height in width too, pushing the title away from the other rows'.
        auto* picture = Gtk::make_managed<Gtk::Image>(texture);
        picture->set_pixel_size(size);
        if (selected) {
            // Leaves a rim around the picture without changing the whole size: at 24, the inset is
            // 3.36 rounded to 3, and the picture shrinks to 18, so 3 + 18 + 3 is 24 again.
            const int inset = static_cast<int>(std::lround(size * 0.14));
            picture->set_margin(inset);
            picture->set_pixel_size(size - 2 * inset);
        }
        if (selected || circular)
            frame->add_css_class("orvane-palette-icon-light");
        frame->append(*picture);
        return *frame;
    }
    if (!faviconData && faviconPageURL) {
        const std::string key = faviconPageURL->absoluteString();
        if (!loadedFavicons_.contains(key)) {
            // The empty entry marks the page as asked before the request goes out, so rebuilds in
            // the meantime do not ask again.
            loadedFavicons_[key] = std::nullopt;
            // This window's own favicon service: a private window's never
            // reaches the shared cache.
            store_.faviconService().faviconData(
                *faviconPageURL, std::nullopt,
                [this, key, alive = lifetime_.observer()](std::optional<Bytes> bytes) {
                    // The answer may come after the view is gone, so nothing of it is touched
                    // before this check. An answer without data leaves the empty entry, and the
                    // page is not asked again until the next opening.
                    if (!alive.isAlive() || !bytes)
                        return;
                    loadedFavicons_[key] = std::move(bytes);
                    // The repaint finds the new data in the map, which changes the key of each row
                    // for that page and so replaces its icon.
                    if (get_visible())
                        rebuildRows(model_.visibleCommands());
                });
        }
    }
    std::optional<PaletteBrandMark::Kind> mark;
    // A provider decides the mark by its ID; the symbol name is looked at only when there is none.
    if (provider)
        mark = PaletteBrandMark::forProvider(provider->id());
    else if (PaletteBrandMark::isGoogleTileName(symbolName))
        mark = PaletteBrandMark::Kind::googleTile;
    if (mark) {
        // The tile draws its own ground and clip.
        frame->remove_css_class(circular ? "orvane-palette-icon-circle" : "orvane-palette-icon");
        frame->append(*Gtk::make_managed<PaletteBrandMark>(*mark, size, selected, circular));
        return *frame;
    }
    // A Space's emoji is text, not a symbol to look up: drawn as one it would leave the row blank.
    if (auto emoji = SpaceIconOption::emoji(symbolName); emoji && !provider) {
        auto* label = Gtk::make_managed<Gtk::Label>(*emoji);
        label->set_hexpand(true);
        label->set_halign(Gtk::Align::CENTER);
        label->set_valign(Gtk::Align::CENTER);
        label->add_css_class("orvane-palette-icon-emoji");
        frame->append(*label);
        return *frame;
    }
    // At the usual size of 24 this gives 16.32, so a glyph of 16.
    const int glyph = static_cast<int>(std::lround(size * 0.68));
    auto* image = Gtk::make_managed<SymbolImage>(provider ? provider->symbolName() : symbolName, glyph);
    image->set_hexpand(true);
    image->set_halign(Gtk::Align::CENTER);
    image->set_valign(Gtk::Align::CENTER);
    image->add_css_class(selected ? "orvane-palette-icon-selected" : "orvane-palette-icon-symbol");
    frame->append(*image);
    return *frame;
}

void CommandPaletteView::focusField() {
    // Drops an earlier retry first, so at most one is waiting. The focus is tried at once and, if
    // the field refuses it, once more from the main loop.
    focusIdle_.disconnect();
    if (grabFieldFocus())
        return;
    // Not shown yet. A default idle could wait behind a loading page's work
    // for as long as it loads, and the typing meant for the field with it.
    focusIdle_ = Glib::signal_timeout().connect(
        [this] {
            grabFieldFocus();
            return false;
        },
        0, Glib::PRIORITY_DEFAULT);
}

bool CommandPaletteView::grabFieldFocus() {
    if (!field_.grab_focus())
        return false;
    // A selected address is replaced by the first character typed. Otherwise the cursor goes to
    // the end, which also undoes the selection GTK may make when a text field takes the focus.
    if (model_.shouldSelectCurrentURL())
        field_.select_region(0, -1);
    else
        field_.set_position(-1);
    return true;
}

void CommandPaletteView::cancel() {
    // Set before the model is told, so that an update() run from within that call already finds
    // it.
    returnsFocus_ = true;
    model_.dismissCommandPalette();
}

// Brings a key pressed elsewhere in the window into the field and tells whether it was taken.
// Shortcut combinations are refused, so they stay available to whoever handles them.
bool CommandPaletteView::takeTyping(Gtk::EventControllerKey& keys, guint keyval, Gdk::ModifierType state) {
    if (!get_visible() || holdsShortcutModifier(state))
        return false;
    // A waiting retry must not run after this key: it could select the text just typed, and the
    // next character would then replace it.
    focusIdle_.disconnect();
    if (!field_.has_focus() && !grabFieldFocus())
        return false;
    // A field shown a moment ago may not take a forwarded key yet: a
    // character goes in directly, replacing a selected address.
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character != 0 && g_unichar_isprint(character)) {
        field_.delete_selection();
        // insert_text moves the position past the new character; setting it as the cursor makes
        // the next character follow this one.
        int position = field_.get_position();
        field_.insert_text(Glib::ustring(1, character), -1, position);
        field_.set_position(position);
        return true;
    }
    // Keys without a printable character, such as Backspace and the arrows, are left to the
    // field's own handling.
    return gtk_event_controller_key_forward(keys.gobj(), GTK_WIDGET(field_.gobj()));
}

bool CommandPaletteView::handleKey(guint keyval, Gdk::ModifierType state) {
    if (!get_visible())
        return false;
    using Modifier = Gdk::ModifierType;
    // Caps Lock never counts; any other modifier makes a different key.
    const auto mods = state & (Modifier::SHIFT_MASK | Modifier::CONTROL_MASK | Modifier::ALT_MASK |
                               Modifier::SUPER_MASK | Modifier::META_MASK | Modifier::HYPER_MASK);
    const bool none = mods == Modifier{};
    const bool controlOnly = mods == Modifier::CONTROL_MASK;
    // Repaints the rows alone; the field and the header stay as they are.
    auto moved = [this](int delta) {
        model_.moveSelection(delta);
        rebuildRows(model_.visibleCommands());
        return true;
    };
    if (none && keyval == GDK_KEY_Escape) {
        cancel();
        return true;
    }
    // Caps Lock turns p into P without showing in mods, so both are matched. Shift does show
    // there, so Ctrl+Shift+P is not taken.
    if (controlOnly && (keyval == GDK_KEY_p || keyval == GDK_KEY_P))
        return moved(-1);
    if (controlOnly && (keyval == GDK_KEY_n || keyval == GDK_KEY_N))
        return moved(1);
    if (none && (keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up))
        return moved(-1);
    if (none && (keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down))
        return moved(1);
    // Comes before the field sees the key. When the chip cannot be deleted, the key falls through
    // untaken and edits the text as usual.
    if (none && model_.isProviderChipDeletable() &&
        (keyval == GDK_KEY_BackSpace || keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete)) {
        model_.deleteSelectedSearchProvider();
        rebuild();
        return true;
    }
    // Shift+Tab usually arrives as ISO_Left_Tab and is passed on because of its modifier. A plain
    // Tab is taken even if the query names no provider, so it does not move the focus out of the
    // field.
    if (keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab) {
        if (!none)
            return false;
        model_.activateSearchProviderFromQuery();
        rebuild();
        return true;
    }
    // Return runs the row with Shift, Alt or Ctrl held too.
    if ((none && (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter)) ||
        isModifiedReturn(keyval, mods)) {
        model_.performSelectedCommand();
        return true;
    }
    return false;
}

} // namespace orvane::views
