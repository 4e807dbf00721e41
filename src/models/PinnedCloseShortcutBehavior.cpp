/*
 * Translates the choice to and from its setting text through one table, and splits it into three
 * separate questions that a caller can ask one by one.
 */
#include "models/PinnedCloseShortcutBehavior.h"

#include "models/RawValueTable.h"

namespace orvane::PinnedCloseShortcutBehaviors {
namespace {

using B = PinnedCloseShortcutBehavior;
// fromSettingValue() reads these texts back, so after changing one, a setting saved with the old
// text counts as unknown and gives resetUnloadSwitch.
constexpr RawValueTable<B, 6> table{{{{B::resetUnloadSwitch, "reset-unload-switch"},
                                      {B::unloadSwitch, "unload-switch"},
                                      {B::resetSwitch, "reset-switch"},
                                      {B::switchOnly, "switch"},
                                      {B::reset, "reset"},
                                      {B::close, "close"}}}};

} // namespace

std::string rawValue(PinnedCloseShortcutBehavior behavior) {
    return table.rawValue(behavior);
}

PinnedCloseShortcutBehavior fromSettingValue(const std::optional<std::string>& text) {
    return text ? table.fromRawValue(*text).value_or(B::resetUnloadSwitch) : B::resetUnloadSwitch;
}

// Here and in the two functions below, close answers false to all three questions.
bool resetsURL(PinnedCloseShortcutBehavior b) {
    return b == B::resetUnloadSwitch || b == B::resetSwitch || b == B::reset;
}

bool unloadsWebView(PinnedCloseShortcutBehavior b) {
    return b == B::resetUnloadSwitch || b == B::unloadSwitch;
}

bool switchesToNextTab(PinnedCloseShortcutBehavior b) {
    return b == B::resetUnloadSwitch || b == B::unloadSwitch || b == B::resetSwitch || b == B::switchOnly;
}

} // namespace orvane::PinnedCloseShortcutBehaviors
