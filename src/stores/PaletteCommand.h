#pragma once

#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "services/pages/SearchProvider.h"

#include <optional>
#include <string>

namespace orvane {

// How a palette row is drawn and which search provider it belongs to.
struct PaletteCommandStyle {
    enum class Kind { provider, providerSearch, generic, tab, history };
    Kind kind = Kind::generic;
    std::optional<SearchProvider> provider{}; // set for provider and providerSearch

    static PaletteCommandStyle providerRow(SearchProvider p) { return {Kind::provider, std::move(p)}; }
    static PaletteCommandStyle providerSearch(SearchProvider p) {
        return {Kind::providerSearch, std::move(p)};
    }
    static PaletteCommandStyle generic() { return {Kind::generic, std::nullopt}; }
    static PaletteCommandStyle tab() { return {Kind::tab, std::nullopt}; }
    static PaletteCommandStyle history() { return {Kind::history, std::nullopt}; }

    friend bool operator==(const PaletteCommandStyle&, const PaletteCommandStyle&) = default;
};

// What runs when a palette row is chosen.
struct PaletteAction {
    enum class Kind {
        setDeveloperMode,
        navigate,
        searchProvider,
        switchTab,
        switchSpace,
        newTab,
        closeCurrentTab,
        duplicateCurrentTab,
        reloadTab,
        toggleSplitView,
        createSpace,
        focusAddressBar,
        copyURL,
        copyURLAsMarkdown,
        togglePinTab,
    };
    Kind kind = Kind::newTab;
    bool flag = false;                        // setDeveloperMode
    std::string text{};                       // navigate, searchProvider
    std::optional<SearchProvider> provider{}; // searchProvider
    std::optional<Uuid> id{};                 // switchTab, switchSpace

    static PaletteAction navigate(std::string text) {
        return {Kind::navigate, false, std::move(text), {}, {}};
    }
    static PaletteAction search(SearchProvider provider, std::string query) {
        return {Kind::searchProvider, false, std::move(query), std::move(provider), {}};
    }
    static PaletteAction switchTab(const Uuid& id) { return {Kind::switchTab, false, {}, {}, id}; }
    static PaletteAction switchSpace(const Uuid& id) { return {Kind::switchSpace, false, {}, {}, id}; }
    static PaletteAction setDeveloperMode(bool on) { return {Kind::setDeveloperMode, on, {}, {}, {}}; }
    static PaletteAction simple(Kind kind) { return {kind, false, {}, {}, {}}; }
};

// One palette row. Every build makes a new id, so rows of two evaluations
// are related only by position.
struct PaletteCommand {
    Uuid id = Uuid::random();
    std::string title{};
    std::optional<std::string> detail{};
    std::string symbolName{};
    std::optional<Bytes> faviconData{};
    std::optional<Url> faviconPageURL{};
    std::string searchText{};
    std::optional<std::string> sourceLabel{};
    PaletteCommandStyle style{};
    std::optional<std::string> shortcutHint{};
    PaletteAction action{};

    const std::optional<SearchProvider>& provider() const { return style.provider; }
    // Title, detail and source label, trimmed, the empty ones left out, joined by ", ".
    std::string accessibilityLabel() const;
};

// An inline completion of the typed text.
struct PaletteAutocompleteSuggestion {
    std::string text;   // the whole completed text
    std::string suffix; // the part not yet typed, in the completion's own case
    std::optional<SearchProvider> provider{};
    PaletteCommand command{};
};

// The accessibility identifier slug of a row title: lower-cased, every run of
// characters other than letters, marks and digits one "-", none at the ends;
// "item" when nothing is left.
std::string commandPaletteAccessibilitySlug(std::string_view title);

// The provider's colour in the palette (chip, selection tint), as sRGB.
struct PaletteColor {
    double red, green, blue;
    friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};
PaletteColor paletteColor(const SearchProvider& provider);

} // namespace orvane
