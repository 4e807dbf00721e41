#pragma once

#include "models/Forward.h"
#include "models/Uuid.h"
#include "stores/Forward.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <optional>
#include <string>
#include <utility>

namespace orvane::views {

// The name field of the folder being renamed, for every page of one
// sidebar: a page made anew while the rename is under way gets a field that
// keeps what has been typed, and the focus and the cursor when it had them.
class FolderRenameField {
public:
    explicit FolderRenameField(FolderRenameModel& renaming);

    // The name a folder's header shows: the field while the folder is
    // renamed, else its name.
    Gtk::Widget* makeName(const BrowserFolder& folder);
    // Brings the name in a header built before up to the folder, a label
    // swapped for a field or back; `name` is the header's name widget.
    void showName(Gtk::Box& header, Gtk::Widget*& name, const BrowserFolder& folder, bool editing);

    // Around a rebuild of the pages: the new field takes over the draft and,
    // when the old one had it, the focus and the cursor.
    void beginRebuild();
    void endRebuild();

    // The folder whose rename the pages show, and the one the model renames.
    const std::optional<Uuid>& shownFolderID() const { return shownFolderID_; }
    // The rename that started or ended since it was last shown: the folders
    // to redraw, the one that ended and the one now renamed.
    std::optional<std::pair<std::optional<Uuid>, std::optional<Uuid>>> takeChange();
    // The model's rename ended or moved on: a focus not taken yet is given up.
    void editingChanged();

private:
    Gtk::Entry* makeField(const BrowserFolder& folder, bool takesFocus);

    FolderRenameModel& renaming_;
    // The folder being renamed when the pages were last built, its live
    // field and the text typed into it.
    std::optional<Uuid> shownFolderID_;
    Gtk::Entry* field_ = nullptr;
    std::optional<std::pair<Uuid, std::string>> draft_;
    // A field made to take the focus that has not had it yet: the field a
    // rebuild makes in its place takes it instead.
    bool focusPending_ = false;
    // The focused field's selection (or its cursor, when both ends meet)
    // across a redraw.
    std::optional<std::pair<int, int>> cursor_;
};

} // namespace orvane::views
