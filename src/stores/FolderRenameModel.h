#pragma once

#include "models/Uuid.h"
#include "platform/ScopedConnection.h"
#include "stores/Published.h"

#include <optional>
#include <string>

namespace orvane {

class BrowserStore;

// The sidebar's inline rename of one folder at a time: which folder shows its
// name field. A folder the store makes starts its rename at once; one that
// goes away ends it. The name itself is the store's. Main loop only.
class FolderRenameModel {
public:
    explicit FolderRenameModel(BrowserStore& store);
    FolderRenameModel(const FolderRenameModel&) = delete;
    FolderRenameModel& operator=(const FolderRenameModel&) = delete;

    Published<std::optional<Uuid>, FolderRenameModel> editingFolderID;

    // Only for a folder the workspace holds.
    void beginRenamingFolder(const Uuid& folderID);
    // Renames the folder and ends the rename; a blank name changes nothing
    // and leaves the field open.
    void finishRenamingFolder(const Uuid& folderID, const std::string& name);
    // Ends the rename and keeps the name.
    void cancelRenamingFolder();

private:
    bool holdsFolder(const Uuid& folderID) const;
    void endIfFolderGone();

    BrowserStore& store_;
    ScopedConnection created_, foldersChanged_, remoteApplied_;
};

} // namespace orvane
