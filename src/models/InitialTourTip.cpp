/*
 * Supplies the texts, symbols and key caps of the tour's bubbles and steps from one tip to its
 * neighbour. The detail text and most accessibility labels take their keys from shortcut, which
 * finds the tip's command through taughtCommand and asks ShortcutKeyCaps for its keys under the
 * given preferences. The spaces tip has no such command and shows a fixed range of digits.
 */
#include "models/InitialTourTip.h"

#include "models/ShortcutKeyCaps.h"
#include "platform/Localization.h"

namespace orvane::InitialTourTips {

// The raw values run without gaps, so the neighbour is one integer away. After ask, 2 + 1 = 3 is
// outside the range initialTourTipFromRawValue accepts, which ends the tour.
std::optional<InitialTourTip> next(InitialTourTip tip) {
    return initialTourTipFromRawValue(static_cast<int>(tip) + 1);
}

// Before commandBar, 0 - 1 = -1 is refused in the same way.
std::optional<InitialTourTip> previous(InitialTourTip tip) {
    return initialTourTipFromRawValue(static_cast<int>(tip) - 1);
}

std::string title(InitialTourTip tip) {
    switch (tip) {
    case InitialTourTip::commandBar:
        return tr("Find anything quickly");
    case InitialTourTip::spaces:
        return tr("Keep contexts separate");
    case InitialTourTip::ask:
        return tr("Understand any page");
    }
    // Reached only by a value that is no enumerator. Without a default case, compilers can warn
    // when a new tip is missing from the switch.
    return {};
}

namespace {

// The command a tip teaches, when its keys are the user's to change.
std::optional<ShortcutDefinition> taughtCommand(InitialTourTip tip) {
    switch (tip) {
    case InitialTourTip::commandBar:
        return ShortcutDefinition::newTab;
    case InitialTourTip::ask:
        return ShortcutDefinition::toggleAISidebar;
    // Switching Spaces uses a run of digits rather than one command, so shortcut falls back to its
    // fixed text.
    case InitialTourTip::spaces:
        break;
    }
    return std::nullopt;
}

} // namespace

std::string detail(InitialTourTip tip, const Preferences& preferences) {
    // Empty when the command has no shortcut; the key tips then use a sentence without "Press",
    // which would otherwise name nothing.
    const std::string keys = shortcut(tip, preferences);
    switch (tip) {
    case InitialTourTip::commandBar:
        // A removed shortcut leaves the palette to the new-tab button the bubble points at.
        if (keys.empty())
            return tr("Search the web, open a site, or jump to an existing tab from here.");
        return tr("Press {keys} to search the web, open a site, or jump to an existing tab.",
                  {{"keys", keys}});
    case InitialTourTip::spaces:
        return tr(
            "Spaces separate work, projects, research, and personal browsing without losing your tabs.");
    case InitialTourTip::ask:
        if (keys.empty())
            return tr("Open Kivo to summarize, explain, compare, or identify next steps without leaving the "
                      "page.");
        return tr("Press {keys} to open Kivo and summarize, explain, compare, or identify next steps "
                  "without leaving the page.",
                  {{"keys", keys}});
    }
    return {};
}

std::string accessibilityShortcutLabel(InitialTourTip tip, const Preferences& preferences) {
    // Handled before shortcut is asked, because the label spells the range out as "1 through 9"
    // where the bubble shows it with a dash.
    if (tip == InitialTourTip::spaces)
        return tr("Keyboard shortcut: {keys} through 9",
                  {{"keys", ShortcutKeyCaps::joined(ShortcutKeyCaps::spaceDigit("1"))}});
    const std::string keys = shortcut(tip, preferences);
    // No keys means no label at all, not a label with a blank in it.
    return keys.empty() ? std::string() : tr("Keyboard shortcut: {keys}", {{"keys", keys}});
}

std::string identifier(InitialTourTip tip) {
    switch (tip) {
    case InitialTourTip::commandBar:
        return "command-bar";
    case InitialTourTip::spaces:
        return "spaces";
    case InitialTourTip::ask:
        return "ask";
    }
    return {};
}

std::string symbolName(InitialTourTip tip) {
    switch (tip) {
    case InitialTourTip::commandBar:
        return "command";
    case InitialTourTip::spaces:
        return "square.stack.3d.up";
    case InitialTourTip::ask:
        return "sparkles";
    }
    return {};
}

std::string shortcut(InitialTourTip tip, const Preferences& preferences) {
    if (const auto command = taughtCommand(tip))
        return ShortcutKeyCaps::joined(ShortcutKeyCaps::current(*command, preferences));
    return ShortcutKeyCaps::joined(ShortcutKeyCaps::spaceDigit("1\u20139"));
}

} // namespace orvane::InitialTourTips
