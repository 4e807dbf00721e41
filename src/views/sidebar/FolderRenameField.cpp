/*
 * Swaps a folder's name between a label and an entry as the rename model starts or ends an edit. A
 * redraw of the sidebar calls beginRebuild(), then makeName() for each folder, then endRebuild(),
 * which carries the typed text and cursor over to the new entry. A change of rename alone can go
 * through takeChange() and showName() instead, which replace the name in place. shownFolderID_
 * records the rename that the widgets reflect, and draft_ the text typed for it.
 */
#include "views/sidebar/FolderRenameField.h"

#include "models/BrowserFolder.h"
#include "models/DisplayTitle.h"
#include "models/SidebarAccessibilitySlug.h"
#include "platform/Localization.h"
#include "stores/FolderRenameModel.h"
#include "views/sidebar/SidebarWidgets.h"
#include "views/ui/Accessibility.h"
#include "web/WidgetFocus.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/root.h>
#include <sigc++/adaptors/track_obj.h>

namespace orvane::views {

FolderRenameField::FolderRenameField(FolderRenameModel& renaming) : renaming_(renaming) {}

Gtk::Widget* FolderRenameField::makeName(const BrowserFolder& folder) {
    // The field asks for focus only if this rename was not shown before, or if an earlier field
    // was replaced before its turn to take the focus came.
    if (renaming_.editingFolderID() == folder.id)
        return makeField(folder, shownFolderID_ != folder.id || focusPending_);
    return sidebarLabel(DisplayTitle::shown(folder.name));
}

void FolderRenameField::showName(Gtk::Box& header, Gtk::Widget*& name, const BrowserFolder& folder,
                                 bool editing) {
    header.set_name("folder-row-" + sidebarAccessibilitySlug(folder.name));
    setAccessibleLabel(header, folder.name);
    auto* field = dynamic_cast<Gtk::Entry*>(name);
    // The right kind of widget is already there, so only its text may need a change.
    if (editing == (field != nullptr)) {
        // A field keeps what has been typed into it.
        if (!field)
            static_cast<Gtk::Label*>(name)->set_text(DisplayTitle::shown(folder.name));
        else if (!draft_ || draft_->first != folder.id)
            field->set_text(folder.name);
        return;
    }
    Gtk::Widget* shown = nullptr;
    if (editing)
        shown = makeField(folder, true);
    else
        shown = sidebarLabel(DisplayTitle::shown(folder.name));
    // The new widget goes in while the old one still marks the place. The caller's pointer is then
    // moved on, since the old managed widget may be gone.
    header.insert_child_after(*shown, *name);
    header.remove(*name);
    name = shown;
}

// Has to run while the old field is still in the window, as its focus and cursor cannot be read
// afterwards.
void FolderRenameField::beginRebuild() {
    cursor_.reset();
    if (field_ && holdsFocus(GTK_WIDGET(field_->gobj()))) {
        int start = 0;
        int end = 0;
        // Without a selection both ends are the cursor position, which select_region() later turns
        // back into a plain cursor.
        if (field_->get_selection_bounds(start, end))
            cursor_ = std::pair{start, end};
        else
            cursor_ = std::pair{field_->get_position(), field_->get_position()};
    }
    // A draft belongs to one rename; when the model has moved on, the text must not carry over.
    if (renaming_.editingFolderID() != shownFolderID_)
        draft_.reset();
}

void FolderRenameField::endRebuild() {
    shownFolderID_ = renaming_.editingFolderID();
    if (cursor_ && field_) {
        field_->grab_focus_without_selecting();
        // A name selected when the rename began is still replaced by the
        // first key.
        field_->select_region(cursor_->first, cursor_->second);
    }
    cursor_.reset();
}

// Reports a change of rename once, as the folder shown before and the one edited now. When a
// rename of A ends, the pair is A and none; a second call returns nothing, because shownFolderID_
// has been brought up to date.
std::optional<std::pair<std::optional<Uuid>, std::optional<Uuid>>> FolderRenameField::takeChange() {
    const auto editing = renaming_.editingFolderID();
    if (editing == shownFolderID_)
        return std::nullopt;
    draft_.reset();
    return std::pair{std::exchange(shownFolderID_, editing), editing};
}

// With no rename left, a focus request still waiting must not count for the next field made.
void FolderRenameField::editingChanged() {
    if (!renaming_.editingFolderID())
        focusPending_ = false;
}

Gtk::Entry* FolderRenameField::makeField(const BrowserFolder& folder, bool takesFocus) {
    const Uuid id = folder.id;
    auto* field = Gtk::make_managed<Gtk::Entry>();
    field->set_placeholder_text(tr("Folder Name"));
    setAccessibleLabel(*field, tr("Folder Name"));
    // A redraw keeps what has been typed so far.
    field->set_text(draft_ && draft_->first == id ? draft_->second : folder.name);
    field->set_name("folder-name-field");
    field->set_hexpand(true);
    // Connected after the text is set, so only later changes become a draft and not the initial
    // name.
    field->signal_changed().connect([this, field, id] {
        draft_ = std::pair{id, std::string(field->get_text())};
    });
    field->signal_activate().connect(
        [this, field, id] { renaming_.finishRenamingFolder(id, std::string(field->get_text())); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape)
                return false;
            renaming_.cancelRenamingFolder();
            return true;
        },
        false);
    field->add_controller(keys);
    // Focus given elsewhere ends the rename with the name as typed; a field
    // a redraw replaced, or a window that went to the back, ends nothing.
    auto focus = Gtk::EventControllerFocus::create();
    // A rename already ended or moved to another folder no longer has this id, so the late leave
    // signal does not finish it twice. A blank name cancels instead of being stored.
    focus->signal_leave().connect([this, field, id] {
        if (!field->get_root() || holdsFocus(GTK_WIDGET(field->gobj())) || renaming_.editingFolderID() != id)
            return;
        const std::string name = field->get_text();
        if (isBlankText(name))
            renaming_.cancelRenamingFolder();
        else
            renaming_.finishRenamingFolder(id, name);
    });
    field->add_controller(focus);
    field_ = field;
    // A redraw can create the new field before the old one is destroyed; the comparison keeps the
    // old one from clearing the newer pointer.
    field->signal_destroy().connect([this, field] {
        if (field_ == field)
            field_ = nullptr;
    });
    // Only a rename that starts takes the focus, once the field is on screen;
    // a redraw while it is under way hands the focus on in place.
    if (takesFocus) {
        focusPending_ = true;
        // Tracking the field drops the call if the field is destroyed first. focusPending_ then
        // stays set, and makeName() lets the replacement field ask again.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this, field] {
                focusPending_ = false;
                field->grab_focus();
            },
            *field));
    }
    return field;
}

} // namespace orvane::views
