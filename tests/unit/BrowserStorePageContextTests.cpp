#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

class BrowserStorePageContextTest : public EnvironmentTest {
protected:
    std::optional<AIPageContext> contextOf(StoreHarness& h, const std::optional<Uuid>& id) {
        std::optional<AIPageContext> result;
        h.store->aiPageContext(id, [&](AIPageContext context) { result = std::move(context); });
        return result;
    }
};

TEST_F(BrowserStorePageContextTest, WritesThePresentSectionsInOrder) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "full", {.url = "https://full.example/a?b=1"});
    w.tab("S", "bare", {.url = "https://bare.example/"});
    w.tab("S", "   ", {.url = "https://blank.example/"});
    w.activate("S", "full");
    StoreHarness h(w.state);
    const Uuid full = h.idOf("full"), bare = h.idOf("bare"), blank = h.idOf("   ");
    h.engine->readableTexts[full] = "\n  Heading\n\nBody text  \n";
    h.engine->readableTitles[full] = "  Read with the text ";
    h.engine->controlsTexts[full] = "Visible page controls and links:\n- button: Go [visible: top left]\n\n";
    h.engine->readableTexts[bare] = "";
    h.engine->controlsTexts[bare] = " \n ";
    h.engine->clearCalls();

    auto context = contextOf(h, full);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->title, "Read with the text");
    EXPECT_EQ(context->url, "https://full.example/a?b=1");
    EXPECT_EQ(context->text, "Full page semantic text:\nHeading\n\nBody text\n\n"
                             "Visible page controls and links:\n- button: Go [visible: top left]");
    // Settled first, then the texts one after the other.
    std::vector<std::string> names;
    for (const auto& call : h.engine->calls)
        names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"waitForAIPageContextSettled", "readablePageText",
                                               "visiblePageControlsText"}));

    // An empty page keeps its label; blank controls are left out, separator
    // and all. A page read without a title is named as its tab is.
    context = contextOf(h, bare);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->title, "bare");
    EXPECT_EQ(context->text, "Full page semantic text:\n");

    // A tab without a web view: its title and address, no text. A title of
    // spaces is the empty title, not none.
    context = contextOf(h, blank);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->title, "");
    EXPECT_TRUE(context->url);
    EXPECT_EQ(context->text, std::nullopt);
}

TEST_F(BrowserStorePageContextTest, NoTabGivesTheEmptyContextWithoutReadingAnyPage) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "a");
    w.activate("S", "a");
    StoreHarness h(w.state);
    h.engine->clearCalls();
    // No id means no page, not the active one.
    for (const auto& id : {std::optional<Uuid>(), std::optional<Uuid>(Uuid::random())}) {
        auto context = contextOf(h, id);
        ASSERT_TRUE(context);
        EXPECT_EQ(*context, AIPageContext{});
    }
    EXPECT_TRUE(h.engine->calls.empty());
}

} // namespace
