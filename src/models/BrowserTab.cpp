#include "models/BrowserTab.h"

#include "models/BrowserDefaults.h"
#include "models/BrowserInternalPage.h"
#include "models/HashCombine.h"
#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"

#include <algorithm>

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
      hasBeenActivated(fields.hasBeenActivated.value_or(!fields.isFavorite)) {}

bool BrowserTab::isWelcomePage() const {
    return url && *url == BrowserInternalPage::welcomeURL();
}

namespace {
// White space and line breaks, ASCII and Unicode, as a title trim sees them.
bool isBlank(const std::string& text) {
    static const std::string asciiSpace = " \t\n\r\v\f";
    static const std::string unicodeSpace[] = {
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
        "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\u0085"};
    std::size_t i = 0;
    while (i < text.size()) {
        if (asciiSpace.find(text[i]) != std::string::npos) {
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto& space : unicodeSpace) {
            if (text.compare(i, space.size(), space) == 0) {
                i += space.size();
                matched = true;
                break;
            }
        }
        if (!matched)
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
    return out.json();
}

} // namespace orvane

std::size_t std::hash<orvane::BrowserTab>::operator()(const orvane::BrowserTab& t) const noexcept {
    return orvane::hashValues(t.id, t.title, t.url, t.faviconSymbol, t.faviconData, t.favoriteTitle,
                              t.favoriteURL, t.favoriteFaviconSymbol, t.favoriteFaviconData, t.isLoading,
                              t.loadingProgress, t.isFavorite, t.isPinned, t.folderID, t.spaceID, t.sortOrder,
                              t.lastAccessedAt, t.hasBeenActivated);
}
