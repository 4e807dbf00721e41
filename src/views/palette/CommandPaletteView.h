#pragma once

#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/GObjectRef.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedConnection.h"
#include "stores/CommandPaletteModel.h"

#include <gdk/gdk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/text.h>
#include <sigc++/connection.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
class BrowserStore;
}

namespace orvane::views {

class SymbolImage;

// The window's search-or-go-to palette: a dimmed backdrop with the card
// (search field, provider chip and hint, up to six result rows) over it. All
// its logic lives in CommandPaletteModel; this draws it and feeds it input.
class CommandPaletteView : public Gtk::Overlay {
public:
    CommandPaletteView(BrowserStore& store, CommandPaletteModel& model);
    ~CommandPaletteView() override;

    // Follows the model: shown while the palette is presented, with fresh
    // state for every new opening.
    void update();
    // The palette's keys (arrows, Control-P/N, Escape, Delete on the chip,
    // Tab); the window hands over the keys sent to it. True when taken.
    bool handleKey(guint keyval, Gdk::ModifierType state);
    // A key meant for another widget while the palette is open (typed right
    // after the palette was asked for) goes into the field.
    bool takeTyping(Gtk::EventControllerKey& keys, guint keyval, Gdk::ModifierType state);
    bool fieldHasFocus() const { return field_.has_focus(); }

    CommandPaletteModel& model() { return model_; }

private:
    void rebuild();
    // The header and the rows, as after a keystroke, leaving the field alone.
    void rebuildContents();
    // History for the text came from its worker, or the window switched
    // Spaces: the rows and completion follow.
    void rowsChanged();
    void rebuildHeader(const std::optional<PaletteAutocompleteSuggestion>& suggestion,
                       const std::optional<SearchProvider>& provider);
    void rebuildRows(const std::vector<PaletteCommand>& rows);
    // What an icon is drawn from: the same key keeps the drawn icon.
    struct IconKey {
        std::string symbolName;
        bool selected = false;
        int size = 0;
        std::optional<Bytes> faviconData;
        std::optional<std::string> faviconPageURL;
        bool circular = false;
        std::optional<std::string> providerID;
        friend bool operator==(const IconKey&, const IconKey&) = default;
    };
    // A result row's widgets, kept from one keystroke to the next: a new
    // text relabels them, and only a changed icon is drawn again.
    struct Row {
        Gtk::Button* button = nullptr;
        Gtk::Box* content = nullptr;
        Gtk::Widget* icon = nullptr;
        std::optional<IconKey> iconKey;
        Gtk::Label* title = nullptr;
        Gtk::Label* detail = nullptr;
        Gtk::Label* source = nullptr;
        Gtk::Label* switchHint = nullptr;
        Gtk::Label* keycap = nullptr;
        std::string selectedClass;
        Glib::RefPtr<Gtk::CssProvider> tint;
        std::string tintColor;
        std::string accessibleLabel;
    };
    Row& makeRow(std::size_t index);
    void showRow(Row& row, const PaletteCommand& command, bool selected,
                 const std::optional<SearchProvider>& chip);
    // Puts the icon for `key` into `slot` unless it shows that one already.
    void placeIcon(Gtk::Box& slot, Gtk::Widget*& icon, std::optional<IconKey>& shown, IconKey key,
                   const std::optional<Url>& faviconPageURL, const std::optional<SearchProvider>& provider);
    Gtk::Widget& makeIcon(const std::string& symbolName, bool selected, int size,
                          const std::optional<Bytes>& faviconData, const std::optional<Url>& faviconPageURL,
                          bool circular, const std::optional<SearchProvider>& provider);
    void focusField();
    bool grabFieldFocus();
    // Escape or a click beside the card: the palette closes and the keyboard
    // goes back to where it was before it opened.
    void cancel();
    void textChanged();
    bool positionCard(Gtk::Widget* widget, Gdk::Rectangle& allocation);

    BrowserStore& store_;
    CommandPaletteModel& model_;
    std::optional<Uuid> sessionID_;
    // What had the keyboard as the palette opened, and whether it gets it back.
    WeakGObject<GtkWidget> focusBefore_;
    bool returnsFocus_ = false;
    Gtk::Box backdrop_;
    Gtk::Box card_{Gtk::Orientation::VERTICAL};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Box headerIcon_;
    Gtk::Widget* headerIconWidget_ = nullptr;
    std::optional<IconKey> headerIconKey_;
    Gtk::Label chip_;
    Glib::RefPtr<Gtk::CssProvider> chipStyle_;
    std::optional<std::string> chipTint_;
    Gtk::Overlay fieldStack_;
    Gtk::Text& field_;
    // The typed text again, unseen, and the untyped rest after it.
    Gtk::Box completion_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Label completionTyped_;
    Gtk::Label completionSuffix_;
    Gtk::Box hint_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label hintText_;
    Gtk::ScrolledWindow results_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 7};
    int visibleRowCount_ = 0;
    std::vector<Row> rowViews_;
    // The rows as shown, for their clicks.
    std::vector<PaletteCommand> shownRows_;
    bool settingText_ = false;
    int focusedRequest_ = -1;
    // Icons fetched for history rows, by page address, for this opening.
    std::map<std::string, std::optional<Bytes>> loadedFavicons_;
    ScopedConnection focusIdle_, rowsConnection_;
    LifetimeToken lifetime_;
};

} // namespace orvane::views
