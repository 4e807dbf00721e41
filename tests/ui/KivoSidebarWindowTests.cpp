// A question to the assistant as the program builds it: Ctrl+E opens the
// panel, the question is typed into its field and sent with Return, and the
// real hosted service answers from the text of the page shown.

#include "services/cloud/AccountKeychain.h"
#include "stores/BrowserStore.h"
#include "stores/KivoSidebarModel.h"
#include "stores/UserStore.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/FirstRun.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/WindowScreenshot.h"

#include "endpoints/TestCloudEndpoints.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

class KivoSidebarWindowTest : public ApplicationWindowTest {};

TEST_F(KivoSidebarWindowTest, AQuestionTypedIntoThePanelIsAnsweredFromThePage) {
    CloudServiceProcess service;
    ScopedCloudEndpoints endpoints{CloudEndpoints{service.baseURL(), {}, 10s, 10s, 10s}};
    CloudHttpClient client;
    const std::string token = client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(AccountKeychain::save(token));

    LocalHttpServer pages;
    pages.serve("/library",
                "<html><head><title>Opening hours</title></head><body><h1>Opening hours</h1>"
                "<p>The library opens at nine on weekdays.</p><p>The cafe serves soup.</p></body></html>");
    openWindow(1200, 800);
    if (HasFatalFailure() || IsSkipped())
        return;
    BrowserStore& store = content->store();
    walkFirstRun(store);
    const BrowserTab tab = store.newTab(*Url::parse(pages.url("/library")));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto active = store.activeTab();
            return active && active->id == tab.id && !active->isLoading && active->title == "Opening hours";
        },
        20));

    xdotool("key ctrl+e");
    Gtk::Widget* field = named("agent-input-field");
    ASSERT_TRUE(field) << "the panel did not open";
    auto& assistant = content->windowModel().assistant();
    ASSERT_TRUE(runMainLoopUntil([&] { return assistant.isPromptFocused(); }, 5));
    click(*field);
    xdotool("type --delay 20 'When does the library open?'");
    xdotool("key Return");

    ASSERT_TRUE(runMainLoopUntil(
        [&] { return assistant.messages().size() == 2 && !assistant.messages().back().isStreaming; }, 30))
        << assistant.uiTestingAgentState();
    EXPECT_EQ(assistant.messages().front().text, "When does the library open?");
    const std::string answer = assistant.messages().back().text;
    EXPECT_NE(answer.find("opens at nine"), std::string::npos) << answer;
    // The panel shows it.
    Gtk::Widget* shown = named("agent-message");
    ASSERT_TRUE(shown);
    EXPECT_EQ(dynamic_cast<Gtk::Label&>(*shown).get_text().raw(), answer);

    if (const char* folder = std::getenv("ORVANE_SCREENSHOT_DIR"))
        if (auto shot = screenshot(*window))
            shot->save_to_png((std::filesystem::path(folder) / "kivo-sidebar-answer.png").string());
}

} // namespace
