#pragma once

#include <string>

namespace orvane {

// Why an import brought nothing; the description is shown to the user.
struct BrowserImportError {
    // profileNotFound: no folder was chosen and the browser's usual places hold no profile.
    enum class Kind {
        profileAccessRequired,
        profileDataNotFound,
        unreadableFile,
        noBookmarks,
        profileNotFound
    };

    Kind kind;
    std::string sourceName{}; // the browser's display name, for the profile kinds

    static BrowserImportError profileAccessRequired(std::string sourceName) {
        return {Kind::profileAccessRequired, std::move(sourceName)};
    }
    static BrowserImportError profileDataNotFound(std::string sourceName) {
        return {Kind::profileDataNotFound, std::move(sourceName)};
    }
    static BrowserImportError profileNotFound(std::string sourceName) {
        return {Kind::profileNotFound, std::move(sourceName)};
    }
    static BrowserImportError unreadableFile() { return {Kind::unreadableFile}; }
    static BrowserImportError noBookmarks() { return {Kind::noBookmarks}; }

    std::string localizedDescription() const;

    friend bool operator==(const BrowserImportError&, const BrowserImportError&) = default;
};

} // namespace orvane
