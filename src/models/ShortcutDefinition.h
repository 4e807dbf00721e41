#pragma once

#include "models/KeyEquivalent.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Preferences;

// The fixed table of the keyboard commands whose shortcuts the user can
// change. A custom shortcut is stored as text under `storageKey()`: missing
// or empty means the default, "none" means no shortcut, anything else is the
// shortcut text ("Shift-Command-T").
class ShortcutDefinition {
public:
    enum Case : unsigned char {
        newTab,
        closeCurrentTab,
        reopenClosedTab,
        focusAddressBar,
        copyURL,
        copyURLAsMarkdown,
        captureFullPage,
        pinOrUnpinTab,
        toggleSidebar,
        toggleAISidebar,
        clearUnpinnedTabs,
        goBack,
        goForward,
        nextRecentTab,
        previousRecentTab,
        nextTab,
        previousTab,
        nextSpace,
        previousSpace,
        addSplitView,
        closeSplitView,
        splitLayoutHorizontal,
        splitLayoutVertical,
        splitLayoutGrid,
        findInPage,
        findNext,
        findPrevious,
        reloadTab,
        reloadTabFromOrigin,
        stopLoading,
        zoomIn,
        zoomOut,
        resetZoom,
    };

    constexpr ShortcutDefinition(Case value) : case_(value) {}

    // Every command in declaration order, the order of the settings list.
    static const std::vector<ShortcutDefinition>& allCases();
    // The command whose id is exactly `rawValue`.
    static std::optional<ShortcutDefinition> fromRawValue(const std::string& rawValue);

    Case value() const { return case_; }
    const std::string& id() const;
    const std::string& title() const;
    const std::string& category() const;
    const std::string& symbolName() const;
    const std::string& defaultShortcut() const;
    // Also accepted by the window's keys while no custom value is stored.
    const std::vector<std::string>& alternateDefaultShortcuts() const;
    std::string storageKey() const;
    // Whether a preference key is some command's storageKey().
    static bool isStorageKey(const std::string& key);
    // The title, the category and the default shortcut as the rows show it ("Ctrl+T").
    std::string searchText(const Preferences& preferences) const;

    // The commands whose searchText, or the shortcut their row shows
    // (ShortcutSettingsRowState), holds the trimmed query, ignoring case, in table order; a query
    // typed as a chord ("ctrl+shift+t") also finds that chord whatever the
    // order of its modifiers. Every command for a blank query.
    static std::vector<ShortcutDefinition> matching(const std::string& query, const Preferences& preferences);

    // The text stored under `storageKey()`, read now; missing reads as empty.
    std::string storedShortcut(const Preferences& preferences) const;
    // Stores `text` under `storageKey()`: empty for the default, "none" for
    // no shortcut, else the shortcut text. The key is never removed.
    void storeShortcut(Preferences& preferences, const std::string& text) const;
    // The shortcut text in force: the stored text, or the default when it is
    // empty; nothing when the user removed the shortcut ("none").
    std::optional<std::string> currentShortcutText(const std::string& stored) const;
    std::optional<std::string> currentShortcutText(const Preferences& preferences) const {
        return currentShortcutText(storedShortcut(preferences));
    }
    // The menu key equivalent of the shortcut in force; the alternates play
    // no part.
    std::optional<KeyEquivalent> currentKeyboardShortcut(const Preferences& preferences) const;
    static std::optional<KeyEquivalent> keyboardShortcut(const std::string& text);

    // Whether `text` reaches this command, read now: a stored text must
    // equal it exactly; without one the default or an alternate does.
    bool answers(const std::string& text, const Preferences& preferences) const;

    // Whether Ctrl, pressed with a Control chord's other keys, reaches that
    // chord: no command's shortcut in force takes the same keys as a Command
    // chord, nor does the Ctrl-digit tab gesture. False for a chord that
    // holds Command or no Control.
    static bool ctrlReaches(const KeyEquivalent& chord, const Preferences& preferences);
    // The keys a chord is pressed with here, in the shortcut text's names,
    // Command standing for the Ctrl key and Control for the Super key: a
    // Control chord that Ctrl reaches becomes its Command twin (Control-Tab
    // is pressed as Ctrl+Tab); any other Control stays Super.
    static KeyEquivalent pressedKeys(const KeyEquivalent& chord, const Preferences& preferences);

    bool operator==(const ShortcutDefinition&) const = default;

private:
    Case case_;
};

} // namespace orvane
