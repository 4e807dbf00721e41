#include "services/assistant/replies/AnthropicEventReader.h"
#include "services/assistant/replies/EventStreamLines.h"
#include "services/assistant/replies/GoogleEventReader.h"
#include "services/assistant/replies/OpenAIEventReader.h"
#include "services/assistant/replies/OrvaneEventReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orvane;

namespace {

// What a reader made of a body: its events, and the error it stopped with.
struct Outcome {
    std::vector<RemoteKivoEvent> events;
    std::optional<std::string> failure;
};

// Feeds the body in pieces of the given size, as a network would, and reads
// every line the way the streaming service does.
Outcome readBody(KivoEventReader& reader, const std::string& body, std::size_t pieceSize = 7) {
    Outcome outcome;
    EventStreamLines lines;
    auto yield = [&](RemoteKivoEvent event) { outcome.events.push_back(std::move(event)); };
    auto read = [&](std::string_view line) {
        if (auto failure = reader.readLine(line, yield)) {
            outcome.failure = failure->description();
            return false;
        }
        return true;
    };
    for (std::size_t start = 0; start < body.size(); start += pieceSize) {
        lines.append(std::string_view(body).substr(start, pieceSize));
        while (auto line = lines.next())
            if (!read(*line))
                return outcome;
    }
    if (auto last = lines.finish())
        read(*last);
    return outcome;
}

// A body, what a reader should make of it, and why.
struct Corpus {
    std::string what;
    std::string body;
    std::vector<RemoteKivoEvent> events;
    std::optional<std::string> failure;
};

// Each body read by a reader of its own, in pieces of each size.
template <class Reader>
void expectReadings(const std::vector<Corpus>& corpora, std::initializer_list<std::size_t> pieceSizes = {7}) {
    for (const auto& corpus : corpora) {
        SCOPED_TRACE(corpus.what);
        for (auto pieceSize : pieceSizes) {
            Reader reader;
            auto outcome = readBody(reader, corpus.body, pieceSize);
            EXPECT_EQ(outcome.events, corpus.events) << "pieces of " << pieceSize;
            EXPECT_EQ(outcome.failure, corpus.failure) << "pieces of " << pieceSize;
        }
    }
}

RemoteKivoEvent text(std::string value) {
    return RemoteKivoEvent::textDelta(std::move(value));
}

RemoteKivoEvent control(std::string goal) {
    return RemoteKivoEvent::browserControl(std::move(goal));
}

const std::string corrupted = "The data couldn't be read because it is corrupted.";

} // namespace

TEST(EventStreamLines, EndsLinesAtLineFeedsCarriageReturnsOrBothWhereverThePiecesBreak) {
    const std::string body = "one\ntwo\r\nthree\rfour\r\rsix\r\n\r\nlast";
    const std::vector<std::string> expected = {"one", "two", "three", "four", "", "six", "", "last"};
    for (std::size_t pieceSize : {1u, 2u, 3u, 5u, 64u}) {
        EventStreamLines lines;
        std::vector<std::string> seen;
        for (std::size_t start = 0; start < body.size(); start += pieceSize) {
            lines.append(std::string_view(body).substr(start, pieceSize));
            while (auto line = lines.next())
                seen.emplace_back(*line);
        }
        if (auto last = lines.finish())
            seen.emplace_back(*last);
        EXPECT_EQ(seen, expected) << "pieces of " << pieceSize;
    }
    EXPECT_EQ(EventStreamLines::dataPayload("data: {}"), "{}");
    EXPECT_EQ(EventStreamLines::dataPayload("data: "), "");
    EXPECT_EQ(EventStreamLines::dataPayload("data:{}"), std::nullopt);
    EXPECT_EQ(EventStreamLines::dataPayload(" data: {}"), std::nullopt);
    EXPECT_EQ(EventStreamLines::dataPayload("event: data: {}"), std::nullopt);
}

TEST(OrvaneEventReader, ReadsTheHostedChatsChunks) {
    expectReadings<OrvaneEventReader>(
        {
            {"text deltas with and without a type, CR LF, [DONE] before the end",
             "event: message\r\nid: 1\r\n: comment\r\ndata: "
             "{\"type\":\"text-delta\",\"delta\":\"Hel\"}\r\n\r\n"
             "data: [DONE]\r\ndata: {\"delta\":\"lo\"}\r\ndata: {\"type\":\"text-delta\",\"delta\":\"\"}\r\n",
             {text("Hel"), text("lo"), text("")},
             std::nullopt},
            {"CR line ends, a data line without the space, other chunks ignored",
             "data:{\"delta\":\"hidden\"}\rdata: {\"type\":\"start\"}\rdata: "
             "{\"type\":\"finish\",\"toolName\":\"x\"}\r"
             "data: {\"delta\":\" shown\"}\r",
             {text(" shown")},
             std::nullopt},
            {"the browser-control tool, then more text",
             "data: "
             "{\"type\":\"tool-input-available\",\"toolName\":\"requestBrowserControl\",\"input\":{\"goal\":"
             "\"Open the cart\",\"extra\":1}}\n\ndata: {\"delta\":\"Asked.\"}\n\n",
             {control("Open the cart"), text("Asked.")},
             std::nullopt},
            {"another tool gives nothing; a goal on the chunk does",
             "data: {\"type\":\"tool-input-available\",\"toolName\":\"search\",\"input\":{\"goal\":\"no\"}}\n"
             "data: {\"type\":\"tool-input-available\",\"toolName\":\"search\",\"goal\":\"Scroll down\"}\n",
             {control("Scroll down")},
             std::nullopt},
            {"an error chunk ends the reply with its text",
             "data: {\"delta\":\"Partial\"}\ndata: {\"type\":\"error\",\"errorText\":\"Model overloaded.\"}\n"
             "data: {\"delta\":\"never\"}\n",
             {text("Partial")},
             std::string("Model overloaded.")},
            {"an error string without errorText",
             "data: {\"type\":\"error\",\"error\":\"Quota reached.\"}\n",
             {},
             std::string("Quota reached.")},
            {"a line that is no JSON",
             "data: {\"delta\":\"A\"}\ndata: {not json\ndata: {\"delta\":\"B\"}\n",
             {text("A")},
             corrupted},
            {"a key of the wrong type",
             "data: {\"delta\":5}\n",
             {},
             std::string("The data couldn't be read because it isn't in the correct format. (delta)")},
            {"an input without a goal",
             "data: {\"type\":\"tool-input-available\",\"input\":{}}\n",
             {},
             std::string("The data couldn't be read because it is missing. (input.goal)")},
            {"a last line without an end", "data: {\"delta\":\"tail\"}", {text("tail")}, std::nullopt},
        },
        {1, 7, 4096});
}

TEST(OpenAIEventReader, ReadsTheResponsesStream) {
    auto event = [](const std::string& json) { return "event: x\ndata: " + json + "\n\n"; };
    expectReadings<OpenAIEventReader>({
        {"deltas keep their spacing; other events, [DONE] and data: without a space are skipped",
         event(R"({"type":"response.created","response":{"id":"r"}})") +
             event(R"({"type":"response.output_text.delta","delta":" Two\nlines "})") + "data: [DONE]\n" +
             "data:{\"type\":\"response.output_text.delta\",\"delta\":\"no\"}\n" +
             event(R"({"type":"response.output_text.delta","delta":""})") +
             event(R"({"type":"response.output_text.delta"})") + event(R"({"type":"response.completed"})"),
         {text(" Two\nlines "), text("")},
         std::nullopt},
        {"two finished browser-control calls; another function and bad arguments give nothing",
         event(R"({"type":"response.function_call_arguments.delta","delta":"{\"go"})") +
             event(
                 R"({"type":"response.output_item.done","item":{"type":"function_call","name":"request_browser_control","arguments":"{\"goal\":\"Fill the form\"}"}})") +
             event(
                 R"({"type":"response.output_item.done","item":{"name":"other","arguments":"{\"goal\":\"x\"}"}})") +
             event(
                 R"({"type":"response.output_item.done","item":{"name":"request_browser_control","arguments":"{broken"}})") +
             event(
                 R"({"type":"response.output_item.done","item":{"name":"request_browser_control","arguments":"{\"goal\":\"Then pay\"}"}})"),
         {control("Fill the form"), control("Then pay")},
         std::nullopt},
        {"an error event reports the error object's message first",
         event(R"({"type":"response.output_text.delta","delta":"Hi"})") +
             event(R"({"type":"error","error":{"message":"Inner."},"message":"Outer."})"),
         {text("Hi")},
         std::string("Inner.")},
        {"then the top-level message",
         event(R"({"type":"error","message":"Outer."})"),
         {},
         std::string("Outer.")},
        {"then its own words",
         event(R"({"type":"error"})"),
         {},
         std::string("OpenAI could not complete this request.")},
        {"a reply cut at the output cap says so",
         event(R"({"type":"response.output_text.delta","delta":"Half"})") +
             event(
                 R"({"type":"response.incomplete","response":{"status":"incomplete","incomplete_details":{"reason":"max_output_tokens"}}})"),
         {text("Half")},
         std::string("The reply reached its length limit before it was finished.")},
        {"an incomplete reply for another reason ends as it comes",
         event(
             R"({"type":"response.incomplete","response":{"incomplete_details":{"reason":"content_filter"}}})"),
         {},
         std::nullopt},
        {"a delta that is not text",
         event(R"({"type":"response.output_text.delta","delta":7})"),
         {},
         std::string("The data couldn't be read because it isn't in the correct format. (delta)")},
        {"no type",
         event(R"({"delta":"x"})"),
         {},
         std::string("The data couldn't be read because it is missing. (type)")},
        {"a line that is no JSON", "data: nope\n", {}, corrupted},
    });
}

TEST(AnthropicEventReader, CollectsTheToolInputUntilItsBlockCloses) {
    auto event = [](const std::string& type, const std::string& json) {
        return "event: " + type + "\r\ndata: " + json + "\r\n\r\n";
    };
    auto start = [&](const std::string& block) {
        return event("content_block_start",
                     R"({"type":"content_block_start","index":1,"content_block":)" + block + "}");
    };
    auto piece = [&](const std::string& json) {
        return event("content_block_delta",
                     R"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":)" +
                         nlohmann::json(json).dump() + "}}");
    };
    auto textDelta = [&](const std::string& value) {
        return event("content_block_delta",
                     R"({"type":"content_block_delta","delta":{"type":"text_delta","text":)" +
                         nlohmann::json(value).dump() + "}}");
    };
    const std::string stop = event("content_block_stop", R"({"type":"content_block_stop","index":1})");
    const std::string tool = R"({"type":"tool_use","id":"t","name":"request_browser_control","input":{}})";
    expectReadings<AnthropicEventReader>({
        {"text around two browser-control blocks, pieces joined",
         event("message_start", R"({"type":"message_start","message":{"id":"m"}})") +
             event("ping", R"({"type":"ping"})") + textDelta("Sure") + start(tool) + piece("{\"go") +
             piece("al\": \"Open") + piece(" settings\"}") + stop + textDelta("") + start(tool) +
             piece("{\"goal\":\"Then save\"}") + stop +
             event("message_delta",
                   R"({"type":"message_delta","delta":{"stop_reason":"tool_use","stop_sequence":null}})") +
             event("message_stop", R"({"type":"message_stop"})"),
         {text("Sure"), control("Open settings"), text(""), control("Then save")},
         std::nullopt},
        {"another tool, a nameless tool and stray pieces give nothing",
         piece("{\"goal\":\"stray\"}") + start(R"({"type":"tool_use","name":"search"})") +
             piece("{\"goal\":\"no\"}") + stop + start(R"({"type":"tool_use"})") +
             piece("{\"goal\":\"no\"}") + stop + start(tool) + piece("{\"target\":\"no goal\"}") + stop +
             event("content_block_delta", R"({"type":"content_block_delta","delta":{"type":"text_delta"}})"),
         {},
         std::nullopt},
        {"a body that ends before the block closes",
         start(tool) + piece("{\"goal\":\"Unfinished\"}"),
         {},
         std::nullopt},
        {"a refusal",
         textDelta("I") +
             event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"refusal"}})") +
             textDelta("never"),
         {text("I")},
         std::string("The model declined this request. Try rephrasing it.")},
        {"an error with its message",
         event("error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"),
         {},
         std::string("Overloaded")},
        {"an error without one",
         event("error", R"({"type":"error","error":{}})"),
         {},
         std::string("Anthropic could not complete this request.")},
        {"a member of another shape",
         event("content_block_delta", R"({"type":"content_block_delta","delta":"x"})"),
         {},
         std::string("The data couldn't be read because it isn't in the correct format. (delta)")},
        {"a line that is no JSON", "data: {\"type\":\n", {}, corrupted},
    });
}

TEST(GoogleEventReader, ReadsTheFirstCandidatesParts) {
    auto event = [](const std::string& json) { return "data: " + json + "\r\n\r\n"; };
    expectReadings<GoogleEventReader>({
        {"text of the first candidate only; empty text yields nothing",
         event(
             R"({"candidates":[{"content":{"role":"model","parts":[{"text":"One "},{"text":""},{"text":"two"}]}},{"content":{"parts":[{"text":"other"}]}}]})") +
             event(R"({"candidates":[]})") + event(R"({"candidates":[{"finishReason":"STOP"}]})") +
             event(R"({"usageMetadata":{"totalTokenCount":3}})"),
         {text("One "), text("two")},
         std::nullopt},
        {"calls in order with the text around them",
         event(
             R"({"candidates":[{"content":{"parts":[{"text":"Before"},{"functionCall":{"name":"request_browser_control","args":{"goal":"Open mail"}}},{"text":"after"}]}}]})") +
             event(
                 R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"request_browser_control","args":{"goal":"Reply"}}}]}}]})"),
         {text("Before"), control("Open mail"), text("after"), control("Reply")},
         std::nullopt},
        {"a call without args hides the part's text; another function's part keeps it",
         event(
             R"({"candidates":[{"content":{"parts":[{"text":"hidden","functionCall":{"name":"request_browser_control"}},{"text":"kept","functionCall":{"name":"lookup","args":{"goal":"x"}}}]}}]})"),
         {text("kept")},
         std::nullopt},
        {"an error with a message ends the reply; one without is read past",
         event(R"({"error":{"code":500},"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})") +
             event(R"({"error":{"code":429,"message":"Resource has been exhausted."}})"),
         {text("ok")},
         std::string("Resource has been exhausted.")},
        {"a content without parts",
         event(R"({"candidates":[{"content":{"role":"model"}}]})"),
         {},
         std::string("The data couldn't be read because it is missing. (candidates[0].content.parts)")},
        {"args without a goal, whatever the function",
         event(
             R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"lookup","args":{"q":"x"}}}]}}]})"),
         {},
         std::string("The data couldn't be read because it is missing. "
                     "(candidates[0].content.parts[0].functionCall.args.goal)")},
        {"a line that is no JSON", "data: [1,\n", {}, corrupted},
    });
}

TEST(KivoEventReaders, EveryReaderPassesOverADoneLineAndReadsOn) {
    struct Case {
        const char* reader;
        std::unique_ptr<KivoEventReader> (*make)();
        std::string textEvent; // one event with the text "on"
    };
    const Case cases[] = {
        {"hosted", [] { return std::unique_ptr<KivoEventReader>(new OrvaneEventReader); },
         R"({"type":"text-delta","delta":"on"})"},
        {"OpenAI", [] { return std::unique_ptr<KivoEventReader>(new OpenAIEventReader); },
         R"({"type":"response.output_text.delta","delta":"on"})"},
        {"Anthropic", [] { return std::unique_ptr<KivoEventReader>(new AnthropicEventReader); },
         R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"on"}})"},
        {"Google", [] { return std::unique_ptr<KivoEventReader>(new GoogleEventReader); },
         R"({"candidates":[{"content":{"parts":[{"text":"on"}]}}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        auto reader = c.make();
        const auto outcome =
            readBody(*reader, "data: [DONE]\r\n\r\ndata: " + c.textEvent + "\n\ndata: [DONE]\n\n");
        EXPECT_EQ(outcome.events, std::vector<RemoteKivoEvent>{text("on")});
        EXPECT_EQ(outcome.failure, std::nullopt);
    }
}

// A body that stops before its stream said it ended was cut off, however
// cleanly it closed: each reader knows its stream's end.
TEST(KivoEventReaders, EachStreamTellsItsEnd) {
    struct Case {
        const char* what;
        std::unique_ptr<KivoEventReader> reader;
        std::string body;
        bool ended;
    };
    const std::string openAIText = "data: {\"type\":\"response.output_text.delta\",\"delta\":\"Hi\"}\n";
    const std::string anthropicText =
        "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hi\"}}\n";
    const std::string googleText = "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Hi\"}]}}]}\n";
    Case cases[] = {
        {"hosted, text only", std::make_unique<OrvaneEventReader>(), "data: {\"delta\":\"Hi\"}\n", false},
        {"hosted, closed by [DONE]", std::make_unique<OrvaneEventReader>(),
         "data: {\"delta\":\"Hi\"}\ndata: [DONE]\n", true},
        {"OpenAI, text only", std::make_unique<OpenAIEventReader>(), openAIText, false},
        {"OpenAI, completed", std::make_unique<OpenAIEventReader>(),
         openAIText + "data: {\"type\":\"response.completed\",\"response\":{}}\n", true},
        {"Anthropic, text only", std::make_unique<AnthropicEventReader>(), anthropicText, false},
        {"Anthropic, stopped", std::make_unique<AnthropicEventReader>(),
         anthropicText + "data: {\"type\":\"message_stop\"}\n", true},
        {"Google, text only", std::make_unique<GoogleEventReader>(), googleText, false},
        {"Google, finished", std::make_unique<GoogleEventReader>(),
         googleText + "data: {\"candidates\":[{\"content\":{\"parts\":[]},\"finishReason\":\"STOP\"}]}\n",
         true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = readBody(*c.reader, c.body);
        EXPECT_EQ(outcome.failure, std::nullopt);
        EXPECT_EQ(c.reader->hasEnded(), c.ended);
    }
}
