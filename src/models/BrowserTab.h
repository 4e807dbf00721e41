#pragma once

#include "models/DecodingError.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/Date.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace orvane {

// One tab of a window's workspace: what it shows, where it sits, the saved
// address and look a favorite or pinned tab returns to. What its page does
// now (loading, its progress) is the window's page state. The record checks no relation between its fields;
// the store keeps them consistent.
struct BrowserTab {
    // The initialiser's arguments by name. Without hasBeenActivated a tab is
    // activated unless it is a favorite.
    struct Fields {
        Uuid id = Uuid::random();
        std::string title{};
        std::optional<Url> url{};
        std::string faviconSymbol = "globe";
        std::optional<Bytes> faviconData{};
        std::optional<std::string> favoriteTitle{};
        std::optional<Url> favoriteURL{};
        std::optional<std::string> favoriteFaviconSymbol{};
        std::optional<Bytes> favoriteFaviconData{};
        bool isFavorite = false;
        bool isPinned = false;
        std::optional<Uuid> folderID{};
        Uuid spaceID{};
        double sortOrder = 0;
        Date lastAccessedAt = std::chrono::system_clock::now();
        std::optional<bool> hasBeenActivated{};
        bool userOpenedFile = false;
    };

    BrowserTab() : BrowserTab(Fields{}) {}
    explicit BrowserTab(Fields fields);

    Uuid id{};
    std::string title{};
    std::optional<Url> url{};
    std::string faviconSymbol{};
    std::optional<Bytes> faviconData{};
    std::optional<std::string> favoriteTitle{};
    std::optional<Url> favoriteURL{};
    std::optional<std::string> favoriteFaviconSymbol{};
    std::optional<Bytes> favoriteFaviconData{};
    bool isFavorite = false; // favorites are shared by all Spaces of the window
    bool isPinned = false;
    std::optional<Uuid> folderID{};
    Uuid spaceID{};
    double sortOrder = 0;  // within the tab's placement bucket, ascending
    Date lastAccessedAt{}; // the window's recency order
    bool hasBeenActivated = true;
    // The user opened a local file in this tab: only then does it load a
    // file: address on its own when it comes back.
    bool userOpenedFile = false;

    bool isWelcomePage() const;
    // The saved address and look become the live ones; cleared, the tab has none.
    void captureFavoriteSnapshot();
    void clearFavoriteSnapshot();
    // The saved title when it holds more than white space, untrimmed; else title.
    const std::string& favoriteDisplayTitle() const;
    const std::string& favoriteDisplayFaviconSymbol() const;
    const std::optional<Bytes>& favoriteDisplayFaviconData() const;

    // Lenient decoding: a missing or null key takes its default, a value of
    // the wrong type fails the whole record; "spaceID" is required.
    static tl::expected<BrowserTab, DecodingError> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    friend bool operator==(const BrowserTab&, const BrowserTab&) = default;
};

} // namespace orvane

template <> struct std::hash<orvane::BrowserTab> {
    std::size_t operator()(const orvane::BrowserTab& tab) const noexcept;
};
