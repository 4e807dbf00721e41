/*
 * Checks how the browser agent's records are read from JSON and written back. Valid bodies are
 * built by small helpers, and copies with a key removed or replaced show whether the decoder fills
 * in a default or returns nothing. A nested record that cannot be read refuses the record around
 * it. The encoding test compares whole objects, which pins the keys left out as well as those
 * written, and then decodes them again to get equal records.
 */
#include "models/BrowserAgentActionOutcome.h"
#include "models/BrowserAgentRunResponse.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace orvane;
using nlohmann::json;

namespace {

constexpr const char* runID = "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* snapshotID = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

json actionJson() {
    return {{"snapshotID", snapshotID}, {"kind", "fill"},    {"target", "r3"},
            {"value", "milk"},          {"label", "Search"}, {"requiresApproval", false},
            {"message", "Typing"}};
}

json responseJson() {
    return {{"runID", runID}, {"status", "action"}, {"message", "Typing"}, {"action", actionJson()}};
}

// Takes the object by value, as does the helper below, so the caller's body stays intact and calls
// can be nested to change a key inside the action.
json without(json object, const char* key) {
    object.erase(key);
    return object;
}

json with(json object, const char* key, json value) {
    object[key] = std::move(value);
    return object;
}

TEST(BrowserAgentRecordsTests, ControlsDecodeWithTheirDefaultsAndNeedTheirRequiredKeys) {
    // The optional keys are left out: url, selected, sensitive and options. disabled is true here
    // because false could not be told apart from a default.
    json minimal = {{"ref", "r1"}, {"kind", "choice"}, {"label", "Size"}, {"disabled", true}};
    auto control = BrowserAgentControl::fromJson(minimal);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->kind, BrowserAgentControl::Kind::choice);
    EXPECT_TRUE(control->disabled);
    EXPECT_FALSE(control->selected);
    EXPECT_FALSE(control->sensitive);
    EXPECT_TRUE(control->options.empty());
    EXPECT_EQ(control->url, std::nullopt);

    // A wrong type is refused and not converted: "yes" does not pass for a boolean, and a single
    // number among the options refuses the whole control.
    for (const auto& broken :
         {without(minimal, "disabled"), without(minimal, "ref"), without(minimal, "label"),
          with(minimal, "kind", "checkbox"), with(minimal, "disabled", "yes"),
          with(minimal, "options", json::array({"S", 2}))})
        EXPECT_FALSE(BrowserAgentControl::fromJson(broken)) << broken.dump();
}

TEST(BrowserAgentRecordsTests, RunResponsesDecodeOrAreRefusedWhole) {
    struct Case {
        const char* name;
        json body;
        bool decodes;
        // Empty unless a row sets it. The refused rows leave it out, as they have no response to
        // look into.
        std::function<void(const BrowserAgentRunResponse&)> check = {};
    };
    const Case cases[] = {
        {"an action with upper-case ids", responseJson(), true,
         [](const BrowserAgentRunResponse& response) {
             EXPECT_EQ(response.runID, *Uuid::parse(runID));
             // Inside a lambda this assertion returns from the lambda alone, which is enough to
             // keep the lines below from reading an absent action.
             ASSERT_TRUE(response.action);
             EXPECT_EQ(response.action->kind, PageActionKind::fill);
             EXPECT_EQ(response.action->snapshotID, *Uuid::parse(snapshotID));
             EXPECT_EQ(response.action->value, "milk");
             EXPECT_EQ(response.action->url, std::nullopt);
         }},
        {"ids in lower case", with(responseJson(), "runID", "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), true,
         [](const BrowserAgentRunResponse& response) { EXPECT_EQ(response.runID, *Uuid::parse(runID)); }},
        {"no action", without(responseJson(), "action"), true,
         [](const BrowserAgentRunResponse& response) { EXPECT_EQ(response.action, std::nullopt); }},
        {"complete with an empty message", json{{"runID", runID}, {"status", "complete"}, {"message", ""}},
         true,
         [](const BrowserAgentRunResponse& response) {
             EXPECT_EQ(response.status, BrowserAgentRunResponse::Status::complete);
             EXPECT_EQ(response.message, "");
         }},
        {"no message", without(responseJson(), "message"), false},
        {"no run id", without(responseJson(), "runID"), false},
        {"a run id that is no UUID", with(responseJson(), "runID", "run-1"), false},
        {"an unknown status", with(responseJson(), "status", "done"), false},
        {"an unknown action kind", with(responseJson(), "action", with(actionJson(), "kind", "hover")),
         false},
        {"an action without its value", with(responseJson(), "action", without(actionJson(), "value")),
         false},
        {"an action without requiresApproval",
         with(responseJson(), "action", without(actionJson(), "requiresApproval")), false},
        {"an action that is no object", with(responseJson(), "action", "click"), false},
        {"not an object", json::array(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = BrowserAgentRunResponse::fromJson(c.body);
        // A mismatch ends the whole test, so later rows do not run; the trace above names the row
        // that failed.
        ASSERT_EQ(bool(response), c.decodes);
        if (response && c.check)
            c.check(*response);
    }
}

TEST(BrowserAgentRecordsTests, EncodingLeavesOutAbsentOptionalsAndWritesUpperCaseIds) {
    BrowserAgentControl link{
        "r1", BrowserAgentControl::Kind::link, "Docs", "https://example.com/docs", false, false, false, {}};
    BrowserAgentControl button{
        "r2", BrowserAgentControl::Kind::button, "Go", std::nullopt, false, false, false, {}};
    // The id is parsed from lower case, while the expected JSON holds snapshotID in upper case, so
    // the match shows that writing changes the case.
    BrowserAgentPage page{*Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"),
                          std::nullopt,
                          "https://example.com/",
                          "Hello",
                          {link, button}};
    json encoded = page.toJson();
    // The page's absent title and the button's absent url have no key at all, not a null. False
    // flags and empty options are written out. The braces after "controls" hold two objects and so
    // become an array, whereas a list of key and value pairs becomes an object.
    EXPECT_EQ(encoded, (json{{"snapshotID", snapshotID},
                             {"url", "https://example.com/"},
                             {"text", "Hello"},
                             {"controls",
                              {{{"ref", "r1"},
                                {"kind", "link"},
                                {"label", "Docs"},
                                {"url", "https://example.com/docs"},
                                {"disabled", false},
                                {"selected", false},
                                {"sensitive", false},
                                {"options", json::array()}},
                               {{"ref", "r2"},
                                {"kind", "button"},
                                {"label", "Go"},
                                {"disabled", false},
                                {"selected", false},
                                {"sensitive", false},
                                {"options", json::array()}}}}}));
    EXPECT_EQ(BrowserAgentPage::fromJson(encoded), page);

    BrowserAgentActionOutcome rejected{BrowserAgentActionOutcome::Status::rejected,
                                       "The user did not approve this action.", std::nullopt};
    EXPECT_EQ(rejected.toJson(),
              (json{{"status", "rejected"}, {"result", "The user did not approve this action."}}));
    BrowserAgentActionOutcome executed{BrowserAgentActionOutcome::Status::executed, "Done.", page};
    EXPECT_EQ(BrowserAgentActionOutcome::fromJson(executed.toJson()), executed);
    // The page is optional in an outcome, but one that is present and lacks its controls refuses
    // the outcome; it is not treated as absent.
    EXPECT_FALSE(BrowserAgentActionOutcome::fromJson(
        with(rejected.toJson(), "page", without(page.toJson(), "controls"))));

    auto response = BrowserAgentRunResponse::fromJson(
        with(responseJson(), "action", with(actionJson(), "url", "https://example.com/a")));
    ASSERT_TRUE(response);
    EXPECT_EQ(BrowserAgentRunResponse::fromJson(response->toJson()), response);
    // actionJson has no url, so the key must stay away after decoding and encoding. The round trip
    // above covers an action that has one.
    EXPECT_FALSE(BrowserAgentAction::fromJson(actionJson())->toJson().contains("url"));
}

} // namespace
