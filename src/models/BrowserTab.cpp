#include "models/BrowserTab.h"

#include "models/BrowserDefaults.h"
#include "models/BrowserInternalPage.h"
#include "models/HashCombine.h"
#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"

#include <glib.h>

namespace orvane {

BrowserTab::BrowserTab(Fields fields)
    : id(fields.id), title(std::move(fields.title)), url(std::move(fields.url)),
      faviconSymbol(std::move(fields.faviconSymbol)), faviconData(std::move(fields.faviconData)),
      favoriteTitle(std::move(fields.favoriteTitle)), favoriteURL(std::move(fields.favoriteURL)),
      favoriteFaviconSymbol(std::move(fields.favoriteFaviconSymbol)),
      favoriteFaviconData(std::move(fields.favoriteFaviconData)), isLoading(fields.isLoading),
      loadingProgress(fields.loadingProgress), isFavorite(fields.isFavorite), isPinned(fields.isPinned),
      folderID(fields.folderID), spaceID(fields.spaceID), sortOrder(fields.sortOrder),
      lastAccessedAt(fields.lastAccessedAt),
      hasBeenActivated(fields.hasBeenActivated.value_or(!fields.isFavorite)),
      userOpenedFile(fields.userOpenedFile) {}

bool BrowserTab::isWelcomePage() const {
    return url && *url == BrowserInternalPage::welcomeURL();
}

namespace {
// Only white space and line breaks (Unicode's, NEL included); text that is not
// UTF-8 counts as content.
bool isBlank(const std::string& text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (!g_unichar_isspace(c) && c != 0x85)
            return false;
    }
    return true;
}
} // namespace

const std::string& BrowserTab::favoriteDisplayTitle() const {
    if (favoriteTitle && !isBlank(*favoriteTitle))
        return *favoriteTitle;
    return title;
}

const std::string& BrowserTab::favoriteDisplayFaviconSymbol() const {
    return favoriteFaviconSymbol ? *favoriteFaviconSymbol : faviconSymbol;
}

const std::optional<Bytes>& BrowserTab::favoriteDisplayFaviconData() const {
    return favoriteFaviconData ? favoriteFaviconData : faviconData;
}

tl::expected<BrowserTab, DecodingError> BrowserTab::fromJson(const nlohmann::json& json) {
    JsonDecoder in(json);
    Fields f;
    f.id = in.uuid("id").value_or(Uuid::random());
    f.title = in.string("title").value_or(BrowserDefaults::newTabTitle());
    f.url = in.url("url");
    f.faviconSymbol = in.string("faviconSymbol").value_or("globe");
    f.faviconData = in.data("faviconData");
    f.favoriteTitle = in.string("favoriteTitle");
    f.favoriteURL = in.url("favoriteURL");
    f.favoriteFaviconSymbol = in.string("favoriteFaviconSymbol");
    f.favoriteFaviconData = in.data("favoriteFaviconData");
    f.isLoading = false; // a decoded tab is never loading
    f.loadingProgress = in.number("loadingProgress").value_or(0);
    f.isFavorite = in.boolean("isFavorite").value_or(false);
    f.isPinned = in.boolean("isPinned").value_or(false);
    f.folderID = in.uuid("folderID");
    f.spaceID = in.requiredUuid("spaceID");
    f.sortOrder = in.number("sortOrder").value_or(0);
    f.lastAccessedAt = in.date("lastAccessedAt").value_or(std::chrono::system_clock::now());
    f.hasBeenActivated = in.boolean("hasBeenActivated");
    f.userOpenedFile = in.boolean("userOpenedFile").value_or(false);
    return decodingResult(in, BrowserTab(std::move(f)));
}

nlohmann::json BrowserTab::toJson() const {
    JsonEncoder out;
    out.encode("id", id);
    out.encode("title", title);
    out.encode("url", url);
    out.encode("faviconSymbol", faviconSymbol);
    out.encode("faviconData", faviconData);
    out.encode("favoriteTitle", favoriteTitle);
    out.encode("favoriteURL", favoriteURL);
    out.encode("favoriteFaviconSymbol", favoriteFaviconSymbol);
    out.encode("favoriteFaviconData", favoriteFaviconData);
    out.encode("isLoading", isLoading);
    out.encode("loadingProgress", loadingProgress);
    out.encode("isFavorite", isFavorite);
    out.encode("isPinned", isPinned);
    out.encode("folderID", folderID);
    out.encode("spaceID", spaceID);
    out.encode("sortOrder", sortOrder);
    out.encode("lastAccessedAt", lastAccessedAt);
    out.encode("hasBeenActivated", hasBeenActivated);
    // Written only when set, so a record of any other tab keeps its keys.
    if (userOpenedFile)
        out.encode("userOpenedFile", true);
    return out.json();
}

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

std::size_t std::hash<orvane::BrowserTab>::operator()(const orvane::BrowserTab& t) const noexcept {
    return orvane::hashValues(t.id, t.title, t.url, t.faviconSymbol, t.faviconData, t.favoriteTitle,
                              t.favoriteURL, t.favoriteFaviconSymbol, t.favoriteFaviconData, t.isLoading,
                              t.loadingProgress, t.isFavorite, t.isPinned, t.folderID, t.spaceID, t.sortOrder,
                              t.lastAccessedAt, t.hasBeenActivated, t.userOpenedFile);
}
