/*
 * Tracks the one folder whose name is being edited: the edit starts when the store creates a
 * folder or a caller asks, and ends with an accepted rename, a cancel or the folder's
 * disappearance.
 */
#include "stores/FolderRenameModel.h"

#include "stores/BrowserStore.h"

#include <algorithm>

namespace orvane {

FolderRenameModel::FolderRenameModel(BrowserStore& store) : editingFolderID(), store_(store) {
    created_ = store.signalFolderCreated().connect([this](const Uuid& id) { beginRenamingFolder(id); });
    // A deleted folder, its Space's deletion or another window's save.
    foldersChanged_ = store.folders.signalChanged().connect([this] { endIfFolderGone(); });
    remoteApplied_ =
        store.signalRemoteStateApplied().connect([this](BrowserStore::RemoteChange) { endIfFolderGone(); });
}

bool FolderRenameModel::holdsFolder(const Uuid& folderID) const {
    const auto& folders = store_.folders();
    return std::any_of(folders.begin(), folders.end(),
                       [&](const BrowserFolder& folder) { return folder.id == folderID; });
}

void FolderRenameModel::endIfFolderGone() {
    // Only the loss of the edited folder ends the edit, so changes to other folders don't
    // interrupt typing.
    if (editingFolderID() && !holdsFolder(*editingFolderID()))
        editingFolderID.set(std::nullopt);
}

void FolderRenameModel::beginRenamingFolder(const Uuid& folderID) {
    // An id the store doesn't hold is refused, and a folder already being edited isn't set again.
    if (holdsFolder(folderID) && editingFolderID() != folderID)
        editingFolderID.set(folderID);
}

void FolderRenameModel::finishRenamingFolder(const Uuid& folderID, const std::string& name) {
    // When renameFolder returns false, the edit stays open.
    if (store_.renameFolder(folderID, name))
        editingFolderID.set(std::nullopt);
}

void FolderRenameModel::cancelRenamingFolder() {
    if (editingFolderID())
        editingFolderID.set(std::nullopt);
}

} // namespace orvane
