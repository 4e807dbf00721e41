/*
 * Turns the kind of an import failure into a translated sentence for the user, with the browser's
 * name filled in for the profile kinds.
 */
#include "services/import/BrowserImportError.h"

#include "platform/Localization.h"

namespace orvane {

std::string BrowserImportError::localizedDescription() const {
    switch (kind) {
    case Kind::profileAccessRequired:
        return tr("Orvane doesn’t have permission to read {name}’s bookmarks.", {{"name", sourceName}});
    case Kind::profileDataNotFound:
        return tr("Orvane couldn’t find {name} bookmark data in that folder.", {{"name", sourceName}});
    case Kind::profileNotFound:
        return tr("Orvane couldn’t find a {name} profile on this computer.", {{"name", sourceName}});
    case Kind::unreadableFile:
        return tr("Orvane couldn’t read that bookmarks file.");
    case Kind::noBookmarks:
        return tr("No web bookmarks were found there.");
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn about an unhandled kind.
    return tr("Orvane couldn’t read that bookmarks file.");
}

} // namespace orvane
