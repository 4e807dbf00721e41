#include "models/InitialTourTip.h"

#include "models/ShortcutKeyCaps.h"
#include "platform/Localization.h"

namespace orvane::InitialTourTips {

std::optional<InitialTourTip> next(InitialTourTip tip) {
    return initialTourTipFromRawValue(static_cast<int>(tip) + 1);
}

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
    return {};
}

std::string detail(InitialTourTip tip) {
    switch (tip) {
    case InitialTourTip::commandBar:
        return tr("Press {keys} to search the web, open a site, or jump to an existing tab.",
                  {{"keys", shortcut(tip)}});
    case InitialTourTip::spaces:
        return tr(
            "Spaces separate work, projects, research, and personal browsing without losing your tabs.");
    case InitialTourTip::ask:
        return tr("Press {keys} to open Kivo and summarize, explain, compare, or identify next steps "
                  "without leaving the page.",
                  {{"keys", shortcut(tip)}});
    }
    return {};
}

std::string accessibilityShortcutLabel(InitialTourTip tip) {
    if (tip == InitialTourTip::spaces)
        return tr("Keyboard shortcut: {keys} through 9",
                  {{"keys", ShortcutKeyCaps::joined(ShortcutKeyCaps::spaceDigit("1"))}});
    return tr("Keyboard shortcut: {keys}", {{"keys", shortcut(tip)}});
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

std::string shortcut(InitialTourTip tip) {
    switch (tip) {
    case InitialTourTip::commandBar:
        return ShortcutKeyCaps::joined(ShortcutKeyCaps::caps("Command-T"));
    case InitialTourTip::spaces:
        return ShortcutKeyCaps::joined(ShortcutKeyCaps::spaceDigit("1\u20139"));
    case InitialTourTip::ask:
        return ShortcutKeyCaps::joined(ShortcutKeyCaps::caps("Command-E"));
    }
    return {};
}

} // namespace orvane::InitialTourTips
