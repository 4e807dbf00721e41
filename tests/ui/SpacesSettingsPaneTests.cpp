/*
 * Checks that the subtitles of a live settings pane follow the stored shortcuts. One pane is kept
 * through a table of cases: each changes the preferences, then the subtitles are collected from
 * the widget tree and compared as a whole list. The cases build on what earlier ones stored, so
 * their order matters.
 */
#include "models/ShortcutDefinition.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"
#include "views/settings/SpacesSettingsPane.h"
#include "views/settings/kit/SettingsRow.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace orvane;
using namespace orvane::views;
using namespace orvane::testing;

namespace {

// Walks depth first, parent before children, so the texts come out in widget tree order. A row's
// own children are searched too.
std::vector<std::string> subtitles(Gtk::Widget& root) {
    std::vector<std::string> texts;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* row = dynamic_cast<SettingsRow*>(&widget))
            texts.push_back(row->subtitle());
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    walk(root);
    return texts;
}

class SpacesSettingsPaneTest : public EnvironmentTest {};

} // namespace

// The Spaces pane names the keys of Next Recent Tab and Close Current Tab as
// they are pressed now, and follows them as the shortcuts change.
TEST_F(SpacesSettingsPaneTest, NamesTheKeysInForceAndFollowsTheirChanges) {
    Preferences& preferences = Preferences::standard();
    // Built once, before any change, so later cases pass only if this same pane updates. No main
    // loop runs between a change and its check.
    SpacesSettingsPane pane(preferences);
    const ShortcutDefinition nextRecent = ShortcutDefinition::nextRecentTab;
    const ShortcutDefinition close = ShortcutDefinition::closeCurrentTab;
    const ShortcutDefinition nextTab = ShortcutDefinition::nextTab;
    const struct {
        const char* what;
        std::function<void()> change;
        std::string cycling, closing;
    } cases[] = {
        {"the defaults", [] {}, "Ctrl+Tab", "Ctrl+W"},
        {"both remapped",
         [&] {
             // Command is shown as Ctrl and Option as Alt, so this reads Ctrl+Alt+J.
             nextRecent.storeShortcut(preferences, "Option-Command-J");
             close.storeShortcut(preferences, "Shift-Command-X");
         },
         "Ctrl+Alt+J", "Shift+Ctrl+X"},
        // Another command takes Ctrl+Tab: the Control chord is pressed with Super.
        {"Ctrl+Tab taken",
         [&] {
             nextRecent.storeShortcut(preferences, "");
             // Close Current Tab is not touched here and keeps Shift+Ctrl+X from the case before.
             nextTab.storeShortcut(preferences, "Command-Tab");
         },
         "Super+Tab", "Shift+Ctrl+X"},
        {"removed",
         [&] {
             // With no key to name, the sentence carries the command's title instead: "Skip
             // unloaded tabs with Next Recent Tab."
             nextRecent.storeShortcut(preferences, "none");
             close.storeShortcut(preferences, "none");
         },
         "Next Recent Tab", "Close Current Tab"},
    };
    for (const auto& entry : cases) {
        entry.change();
        // An added, missing or reordered subtitle fails too, including the third, which names no
        // key.
        EXPECT_EQ(subtitles(pane), (std::vector<std::string>{
                                       "Skip unloaded tabs with " + entry.cycling + ".",
                                       "Keep " + entry.cycling + " inside the current tab group.",
                                       "Return to the tab you used most recently.",
                                       "Choose what " + entry.closing + " does on pinned tabs.",
                                   }))
            << entry.what;
    }
}
