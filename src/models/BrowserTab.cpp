/*
 * Builds a tab from its Fields and keeps a saved favorite look beside the live one. Capturing
 * copies the live title, address and icon into the favorite members, clearing empties them, and
 * the favoriteDisplay getters prefer the saved value over the live one. These getters return
 * references into the tab, so a result must not outlive the tab or a change to it.
 */
#include "models/BrowserTab.h"

#include "models/BrowserDefaults.h"
#include "models/BrowserInternalPage.h"
#include "models/HashCombine.h"

#include <glib.h>

namespace orvane {

BrowserTab::BrowserTab(Fields fields)
    : id(fields.id), title(std::move(fields.title)), url(std::move(fields.url)),
      faviconSymbol(std::move(fields.faviconSymbol)), faviconData(std::move(fields.faviconData)),
      favoriteTitle(std::move(fields.favoriteTitle)), favoriteURL(std::move(fields.favoriteURL)),
      favoriteFaviconSymbol(std::move(fields.favoriteFaviconSymbol)),
      favoriteFaviconData(std::move(fields.favoriteFaviconData)), isFavorite(fields.isFavorite),
      isPinned(fields.isPinned), folderID(fields.folderID), spaceID(fields.spaceID),
      sortOrder(fields.sortOrder), lastAccessedAt(fields.lastAccessedAt),
      hasBeenActivated(fields.hasBeenActivated.value_or(!fields.isFavorite)),
      userOpenedFile(fields.userOpenedFile) {}

bool BrowserTab::isWelcomePage() const {
    return url && *url == BrowserInternalPage::welcomeURL();
}

namespace {
// Only white space and line breaks (Unicode's, NEL included); text that is not
// UTF-8 counts as content.
bool isBlank(const std::string& text) {
    // Has to come first, as the GLib calls below are undefined on malformed UTF-8. With a length
    // given, a zero byte fails the check too.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        // U+0085 (NEL) is a control character to GLib, which does not count it as space.
        if (!g_unichar_isspace(c) && c != 0x85)
            return false;
    }
    // Empty text gets here without a turn of the loop and so is blank.
    return true;
}
} // namespace

const std::string& BrowserTab::favoriteDisplayTitle() const {
    if (favoriteTitle && !isBlank(*favoriteTitle))
        return *favoriteTitle;
    return title;
}

// Unlike the title, a saved symbol wins even when it is empty.
const std::string& BrowserTab::favoriteDisplayFaviconSymbol() const {
    return favoriteFaviconSymbol ? *favoriteFaviconSymbol : faviconSymbol;
}

const std::optional<Bytes>& BrowserTab::favoriteDisplayFaviconData() const {
    return favoriteFaviconData ? favoriteFaviconData : faviconData;
}

// An absent address or icon is copied as absent, so the icon shown then still follows the live
// one.
void BrowserTab::captureFavoriteSnapshot() {
    favoriteTitle = title;
    favoriteURL = url;
    favoriteFaviconSymbol = faviconSymbol;
    favoriteFaviconData = faviconData;
}

void BrowserTab::clearFavoriteSnapshot() {
    favoriteTitle = std::nullopt;
    favoriteURL = std::nullopt;
    favoriteFaviconSymbol = std::nullopt;
    favoriteFaviconData = std::nullopt;
}

} // namespace orvane

// Hashes the members that operator== compares, lastAccessedAt included, so a tab must not change
// while it is a key in an unordered container.
std::size_t std::hash<orvane::BrowserTab>::operator()(const orvane::BrowserTab& t) const noexcept {
    return orvane::hashValues(t.id, t.title, t.url, t.faviconSymbol, t.faviconData, t.favoriteTitle,
                              t.favoriteURL, t.favoriteFaviconSymbol, t.favoriteFaviconData, t.isFavorite,
                              t.isPinned, t.folderID, t.spaceID, t.sortOrder, t.lastAccessedAt,
                              t.hasBeenActivated, t.userOpenedFile);
}
