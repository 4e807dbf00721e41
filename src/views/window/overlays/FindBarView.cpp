/*
 * Ties the find bar's entry and buttons to the find model, which holds the query. Typing writes to
 * the model; its change signal then refreshes the widgets and starts a search, so typed and
 * outside changes take the same path. isSyncing_ breaks the loop when the model's text is written
 * back into the entry.
 */
#include "views/window/overlays/FindBarView.h"

#include "platform/Localization.h"
#include "stores/FindBarModel.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ShortcutKeyPressReader.h"
#include "views/ui/SymbolImage.h"
#include "views/window/overlays/ExitCommand.h"

#include <gtkmm/eventcontrollerkey.h>

#include <gdk/gdkkeysyms.h>

namespace orvane::views {

namespace {

// The icon has no text, so the help string serves as both tooltip and accessible name.
void plainButton(Gtk::Button& button, const char* symbol, const std::string& help) {
    button.set_child(*Gtk::make_managed<views::SymbolImage>(symbol, 14));
    button.set_has_frame(false);
    button.set_tooltip_text(help);
    setAccessibleLabel(button, help);

} // namespace orvane::views

} // namespace

FindBarView::FindBarView(FindBarModel& model) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), model_(model) {
    set_name("find-bar");
    add_css_class("orvane-find-bar");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::START);
    set_margin_start(12);
    set_margin_end(12);
    set_margin_top(8);
    set_margin_bottom(8);

    append(*Gtk::make_managed<views::SymbolImage>("magnifyingglass", 14));
    field_.set_name("find-bar-field");
    field_.set_placeholder_text(tr("Find in page"));
    setAccessibleLabel(field_, tr("Find in page"));
    field_.set_has_frame(false);
    field_.add_css_class("flat");
    field_.set_size_request(190, -1);
    append(field_);
    plainButton(previous_, "chevron.up", tr("Find Previous"));
    plainButton(next_, "chevron.down", tr("Find Next"));
    plainButton(done_, "xmark.circle.fill", tr("Done"));
    done_.set_name("find-bar-done");
    append(previous_);
    append(next_);
    append(done_);

    previous_.signal_clicked().connect([this] { model_.findPrevious(); });
    next_.signal_clicked().connect([this] { model_.findNext(); });
    done_.signal_clicked().connect([this] { model_.dismissFindBar(); });
    // Return searches forward whatever modifiers are held; the entry itself
    // activates on a bare Return only.
    field_.signal_activate().connect([this] { model_.findNext(); });
    auto keys = Gtk::EventControllerKey::create();
    // Capturing puts this ahead of the entry's own key handling; returning true stops the key
    // there, so one press searches once.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            if (!isModifiedReturn(keyval, state))
                return false;
            model_.findNext();
            return true;
        },
        false);
    field_.add_controller(keys);
    // Text set by syncFromStore also raises this signal and must not be sent back as an edit.
    field_.signal_changed().connect([this] {
        if (!isSyncing_)
            model_.setFindQuery(field_.get_text());
    });

    onExitCommand(*this, [this] { model_.dismissFindBar(); });

    // Every change of the query while shown searches once; the value the
    // query has when the bar appears does not.
    queryChanged_ = model_.findQuery.signalChanged().connect([this] {
        // Widgets are refreshed before the search starts.
        syncFromStore();
        model_.findNext();
    });
    syncFromStore();
    // Each time the bar is mapped, the field takes focus and typing can begin at once.
    signal_map().connect([this] { field_.grab_focus(); });
    // A find asked for while the bar shows: its text chosen, for the next
    // search to replace.
    fieldWanted_ = model_.signalFieldWanted().connect([this] {
        // An unmapped bar needs nothing here, since the map handler above takes the focus when it
        // appears.
        if (get_mapped())
            field_.grab_focus();
    });
}

FindBarView::~FindBarView() = default;

void FindBarView::syncFromStore() {
    const std::string& query = model_.findQuery();
    // While the user types, the texts already match; skipping the write keeps the cursor where it
    // is. A query from elsewhere replaces the text and puts the cursor at its end.
    if (std::string(field_.get_text()) != query) {
        isSyncing_ = true;
        field_.set_text(query);
        field_.set_position(-1);
        isSyncing_ = false;
    }
    // An empty query leaves nothing to step through.
    previous_.set_sensitive(!query.empty());
    next_.set_sensitive(!query.empty());
}

} // namespace orvane::views
