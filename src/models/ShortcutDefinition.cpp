/*
 * Keeps the commands' default shortcuts in one static table and answers questions about them, such
 * as which text is in force, whether a pressed chord belongs to a command and which commands fit a
 * search. A definition finds its row with case_ as the index, so the order of the table matters.
 * The user's choices live in Preferences under a key made from the row's id, where an empty text
 * means the default. answers() joins the two, and ctrlReaches() and pressedKeys() build on it to
 * turn Control chords into Command chords that no command claims.
 */
#include "models/ShortcutDefinition.h"

#include "models/BrowserCommandTitles.h"
#include "models/ShortcutKeyCaps.h"
#include "models/ShortcutSettingsRowState.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <array>

namespace orvane {

namespace {

struct Row {
    const char* id;
    // A function, so that a title is fetched when asked for and not while the table is built; the
    // category is a plain text that texts() passes through tr().
    const std::string& (*title)();
    const char* category;
    const char* symbol;
    // Written in the spelling that answers() compares exactly. "None" stands for no default key.
    const char* shortcut;
    std::vector<std::string> alternates;
};

// Commands whose title is not a shared command title.
const std::string& captureTitle() {
    static const std::string title = tr("Capture Page");
    return title;
}
const std::string& nextRecentTitle() {
    static const std::string title = tr("Next Recent Tab");
    return title;
}
const std::string& previousRecentTitle() {
    static const std::string title = tr("Previous Recent Tab");
    return title;
}

using T = BrowserCommandTitles;

// In the order of ShortcutDefinition::Case.
const std::array<Row, 33>& rows() {
    // texts() and title() index by case number, so a row out of place would give a command
    // another's id, and with it another's saved shortcut. The length 33 is repeated in texts(),
    // and both must change together.
    static const std::array<Row, 33> table{{
        {"newTab", T::newTab, "Browser", "plus", "Command-T", {}},
        {"closeCurrentTab", T::closeCurrentTab, "Browser", "xmark", "Command-W", {}},
        {"reopenClosedTab", T::reopenClosedTab, "Browser", "arrow.uturn.backward", "Shift-Command-T", {}},
        {"focusAddressBar", T::focusAddressBar, "Browser", "text.cursor", "Command-L", {}},
        {"copyURL", T::copyURL, "Browser", "link", "Shift-Command-C", {}},
        {"copyURLAsMarkdown", T::copyURLAsMarkdown, "Browser", "link", "Option-Shift-Command-C", {}},
        {"captureFullPage", captureTitle, "Capture", "camera", "None", {}},
        {"pinOrUnpinTab", T::pinOrUnpinTab, "Browser", "pin", "Command-D", {}},
        {"toggleSidebar", T::toggleSidebar, "Browser", "sidebar.left", "Command-S", {}},
        {"toggleAISidebar", T::toggleAISidebar, "AI", "sidebar.right", "Command-E", {}},
        {"clearUnpinnedTabs", T::clearUnpinnedTabs, "Browser", "clear", "Shift-Command-K", {}},
        {"goBack", T::back, "Navigation", "chevron.left", "Command-Left", {"Command-[", "Option-Left"}},
        {"goForward",
         T::forward,
         "Navigation",
         "chevron.right",
         "Command-Right",
         {"Command-]", "Option-Right"}},
        {"nextRecentTab", nextRecentTitle, "Navigation", "control", "Control-Tab", {}},
        {"previousRecentTab", previousRecentTitle, "Navigation", "control", "Control-Shift-Tab", {}},
        // Ctrl+Alt with an arrow (and Super+Alt) is the desktop's own
        // workspace key: tabs and Spaces step with Page Down and Page Up.
        {"nextTab", T::nextTab, "Navigation", "arrow.up.arrow.down", "Command-PageDown", {}},
        {"previousTab", T::previousTab, "Navigation", "arrow.up.arrow.down", "Command-PageUp", {}},
        {"nextSpace", T::nextSpace, "Navigation", "square.grid.2x2", "Shift-Command-PageDown", {}},
        {"previousSpace", T::previousSpace, "Navigation", "square.grid.2x2", "Shift-Command-PageUp", {}},
        {"addSplitView", T::addSplitView, "Split View", "rectangle.split.2x1", "Control-Shift-=", {}},
        {"closeSplitView", T::closeSplitView, "Split View", "rectangle.split.2x1", "Control-Shift--", {}},
        {"splitLayoutHorizontal",
         T::splitLayoutHorizontal,
         "Split View",
         "rectangle.split.2x1",
         "Control-Option-H",
         {}},
        {"splitLayoutVertical",
         T::splitLayoutVertical,
         "Split View",
         "rectangle.split.1x2",
         "Control-Option-V",
         {}},
        {"splitLayoutGrid", T::splitLayoutGrid, "Split View", "rectangle.split.2x2", "Control-Option-G", {}},
        {"findInPage", T::findInPage, "Search & Find", "magnifyingglass", "Command-F", {}},
        {"findNext", T::findNext, "Search & Find", "magnifyingglass", "Command-G", {}},
        {"findPrevious", T::findPrevious, "Search & Find", "magnifyingglass", "Shift-Command-G", {}},
        {"reloadTab", T::reloadTab, "Browser", "arrow.clockwise", "Command-R", {}},
        {"reloadTabFromOrigin",
         T::reloadTabFromOrigin,
         "Browser",
         "arrow.clockwise.circle",
         "Option-Command-R",
         {}},
        {"stopLoading", T::stopLoading, "Browser", "xmark.circle", "Command-.", {}},
        // The keypad's + and the + key of German or Nordic layouts read as "+", not "=".
        {"zoomIn",
         T::zoomIn,
         "Media & Display",
         "plus.magnifyingglass",
         "Command-=",
         {"Shift-Command-=", "Command-+"}},
        {"zoomOut", T::zoomOut, "Media & Display", "minus.magnifyingglass", "Command--", {}},
        {"resetZoom", T::resetZoom, "Media & Display", "1.magnifyingglass", "Command-0", {}},
    }};
    return table;
}

struct Texts {
    std::string id, category, symbol, shortcut;
};

// The row's texts as std::string, the category localised once.
const Texts& texts(ShortcutDefinition::Case value) {
    // Built on the first call and kept, which lets id() and its siblings return references that
    // stay valid.
    static const std::array<Texts, 33> all = [] {
        std::array<Texts, 33> result;
        for (std::size_t i = 0; i < result.size(); ++i) {
            const Row& row = rows()[i];
            result[i] = {row.id, tr(row.category), row.symbol, row.shortcut};
        }
        return result;
    }();
    return all[value];
}

} // namespace

const std::vector<ShortcutDefinition>& ShortcutDefinition::allCases() {
    static const std::vector<ShortcutDefinition> cases = [] {
        std::vector<ShortcutDefinition> list;
        // Counts up from 0, so the Case values must run without gaps in row order.
        for (std::size_t i = 0; i < rows().size(); ++i)
            list.emplace_back(static_cast<Case>(i));
        return list;
    }();
    return cases;
}

std::optional<ShortcutDefinition> ShortcutDefinition::fromRawValue(const std::string& rawValue) {
    for (const auto& definition : allCases())
        if (definition.id() == rawValue)
            return definition;
    return std::nullopt;
}

const std::string& ShortcutDefinition::id() const {
    return texts(case_).id;
}
const std::string& ShortcutDefinition::title() const {
    return rows()[case_].title();
}
const std::string& ShortcutDefinition::category() const {
    return texts(case_).category;
}
const std::string& ShortcutDefinition::symbolName() const {
    return texts(case_).symbol;
}
const std::string& ShortcutDefinition::defaultShortcut() const {
    return texts(case_).shortcut;
}
const std::vector<std::string>& ShortcutDefinition::alternateDefaultShortcuts() const {
    return rows()[case_].alternates;
}

namespace {
constexpr std::string_view kStorageKeyPrefix = "OrvaneShortcut.";
}

std::string ShortcutDefinition::storageKey() const {
    // The id is part of the stored key, "OrvaneShortcut.newTab" for newTab, so renaming an id in
    // the table cuts the command off from the shortcut the user saved.
    return std::string(kStorageKeyPrefix) + id();
}

bool ShortcutDefinition::isStorageKey(const std::string& key) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that does not scan the rest.
    return key.rfind(kStorageKeyPrefix, 0) == 0;
}

// Holds the default shortcut and not the user's own; matching() checks the displayed one
// separately.
std::string ShortcutDefinition::searchText(const Preferences& preferences) const {
    return title() + " " + category() + " " + ShortcutKeyCaps::shown(defaultShortcut(), preferences);
}

std::string ShortcutDefinition::storedShortcut(const Preferences& preferences) const {
    return preferences.string(storageKey()).value_or("");
}

void ShortcutDefinition::storeShortcut(Preferences& preferences, const std::string& text) const {
    // Stores the text as given: an empty one brings back the default, "none" switches the
    // command's key off.
    preferences.setString(storageKey(), text);
}

std::vector<ShortcutDefinition> ShortcutDefinition::matching(const std::string& query,
                                                             const Preferences& preferences) {
    const std::string trimmed = UnicodeText::trimmingWhitespaceAndNewlines(query);
    if (trimmed.empty())
        return allCases();
    const auto chord = ShortcutKeyCaps::typedChord(trimmed);
    auto matches = [&](const std::string& shown) {
        // The typed text may match any part of a shortcut, but the chord read from it must match
        // the whole: containing each other both ways means equal apart from letter case.
        return UnicodeText::containsIgnoringCase(shown, trimmed) ||
               (chord && UnicodeText::containsIgnoringCase(shown, *chord) &&
                UnicodeText::containsIgnoringCase(*chord, shown));
    };
    std::vector<ShortcutDefinition> kept;
    for (const auto& command : allCases()) {
        // The joined text holds the title and the category as well.
        const auto row = ShortcutSettingsRowState::of(command, preferences);
        // The joined text already holds the default shortcut, but the chord is tried only by
        // matches(), hence the second test.
        if (UnicodeText::containsIgnoringCase(command.searchText(preferences), trimmed) ||
            matches(ShortcutKeyCaps::shown(command.defaultShortcut(), preferences)) ||
            matches(row.displayShortcut))
            kept.push_back(command);
    }
    return kept;
}

std::optional<std::string> ShortcutDefinition::currentShortcutText(const std::string& text) const {
    // For newTab, "none" gives nothing, an empty text gives "Command-T", and "Command-J" stays as
    // it is.
    if (text == "none")
        return std::nullopt;
    if (text.empty())
        return defaultShortcut();
    return text;
}

std::optional<KeyEquivalent>
ShortcutDefinition::currentKeyboardShortcut(const Preferences& preferences) const {
    auto text = currentShortcutText(preferences);
    return text ? keyboardShortcut(*text) : std::nullopt;
}

std::optional<KeyEquivalent> ShortcutDefinition::keyboardShortcut(const std::string& text) {
    return KeyEquivalent::fromShortcutText(text);
}

// Decides by exact text whether a chord belongs to this command. A stored shortcut replaces the
// default and its alternates together: goBack answers "Option-Left" until the user stores
// "Command-B", and from then on just "Command-B".
bool ShortcutDefinition::answers(const std::string& text, const Preferences& preferences) const {
    const std::string stored = storedShortcut(preferences);
    if (stored == "none" || text.empty())
        return false;
    if (!stored.empty())
        return stored != "None" && stored == text;
    const auto& alternates = alternateDefaultShortcuts();
    return text == defaultShortcut() ||
           std::find(alternates.begin(), alternates.end(), text) != alternates.end();
}

// Says whether a Control chord may stand for the same chord with Command. With the defaults,
// Control-B may, as no command answers "Command-B"; Control-T may not, as newTab answers
// "Command-T". A chord without Control, or already with Command, is refused at once.
bool ShortcutDefinition::ctrlReaches(const KeyEquivalent& chord, const Preferences& preferences) {
    if (!(chord.modifiers & KeyEquivalent::control) || (chord.modifiers & KeyEquivalent::command))
        return false;
    const KeyEquivalent twin{chord.key,
                             (chord.modifiers & ~unsigned(KeyEquivalent::control)) | KeyEquivalent::command};
    if (twin.digit(KeyEquivalent::command))
        return false;
    const std::string text = twin.shortcutText();
    // Goes through answers(), so alternates and the user's choices count: a command given another
    // shortcut frees its default.
    return std::none_of(allCases().begin(), allCases().end(), [&](const ShortcutDefinition& command) {
        return command.answers(text, preferences);
    });
}

// Gives the Command twin when ctrlReaches() allows it and the chord unchanged otherwise: with the
// defaults, Control-B becomes Command-B and Control-T stays.
KeyEquivalent ShortcutDefinition::pressedKeys(const KeyEquivalent& chord, const Preferences& preferences) {
    if (!ctrlReaches(chord, preferences))
        return chord;
    // Must form the same twin that ctrlReaches() checked, or the result could be a chord that a
    // command answers.
    return {chord.key, (chord.modifiers & ~unsigned(KeyEquivalent::control)) | KeyEquivalent::command};
}

} // namespace orvane
