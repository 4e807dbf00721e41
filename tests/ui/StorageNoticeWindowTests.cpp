// A damaged workspace database in the window: the file is kept aside and the
// window says where. Its own program: the shared service is made once.

#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/WidgetSearch.h"
#include "views/window/ContentView.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <filesystem>

using namespace orvane;
using namespace orvane::testing;

namespace {

std::string labelTexts(Gtk::Widget& root) {
    std::string text;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root))
        text += label->get_text().raw() + "\n";
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        text += labelTexts(*child);
    return text;
}

class StorageNoticeWindowTest : public EnvironmentTest {};

TEST_F(StorageNoticeWindowTest, ADamagedWorkspaceIsKeptAsideAndTheWindowSaysWhere) {
    skipFirstRun(env);
    env.setVariable("ORVANE_UI_TESTING_STORE_ID", "damaged");
    env.setVariable("ORVANE_UI_TESTING_PRESERVES_STORE", "1");
    const auto folder = env.tmp() / "OrvaneUITests" / "damaged";
    writeFile(folder / "Orvane-Session.sqlite", std::string(8192, 'x'));

    ContentWindow browser;
    ContentView* content = &browser.content();

    Gtk::Widget* notice = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            notice = findNamed(*content, "storage-notice");
            return notice && notice->get_mapped() && notice->get_width() > 0;
        },
        10));
    const auto failures = PersistenceService::shared().storeFailures();
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_TRUE(failures[0].movedAsideTo);
    EXPECT_TRUE(std::filesystem::exists(*failures[0].movedAsideTo));
    const std::string shown = labelTexts(*notice);
    EXPECT_NE(shown.find(failures[0].movedAsideTo->string()), std::string::npos) << shown;
    EXPECT_NE(shown.find("damaged"), std::string::npos) << shown;

    // The window works on the fresh store; dismissing hides the card.
    auto* dismiss = dynamic_cast<Gtk::Button*>(findNamed(*notice, "storage-notice-dismiss"));
    ASSERT_TRUE(dismiss);
    g_signal_emit_by_name(dismiss->gobj(), "clicked");
    EXPECT_TRUE(runMainLoopUntil([&] { return !notice->get_visible(); }, 5));
    EXPECT_TRUE(content->store().storageNotices().empty());

    browser.destroy();
    runMainLoopFor(0.2);
}

} // namespace
