#include "models/BrowserTab.h"

#include "models/BrowserDefaults.h"
#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"

#include <nlohmann/json.hpp>

namespace orvane {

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
    // A live value the format still carries: its type is checked, its value
    // is the page's, never the file's.
    (void)in.number("loadingProgress");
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
    // Kept in the format for the readers that expect them; a stored tab never loads.
    out.encode("isLoading", false);
    out.encode("loadingProgress", 0.0);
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

} // namespace orvane
