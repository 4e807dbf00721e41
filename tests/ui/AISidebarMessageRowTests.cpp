// One message of the assistant's conversation on screen: what a reply shows
// in each of its states, a streamed reply changing in place, how the chips
// over a prompt are cut, and the copy action with its confirmation.

#include "platform/UnicodeText.h"
#include "support/PngBytes.h"
#include "support/TestEnvironment.h"
#include "uisupport/WidgetSearch.h"
#include "views/assistant/AISidebarMessageRow.h"
#include "views/assistant/AISidebarNativeIconButton.h"

#include <gdkmm/clipboard.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>

using namespace orvane;
using namespace orvane::views;
using namespace orvane::testing;

namespace {

// Puts a row into a real window, since widgets are mapped only inside a presented one. The row is
// managed and belongs to the window, so the tests' raw pointers to it are for use only while the
// TestWindow lives.
struct TestWindow {
    Gtk::Window window;
    explicit TestWindow(Gtk::Widget& child) {
        window.set_default_size(480, 400);
        window.set_child(child);
        window.present();
        // Mapping is driven by the main loop; without this wait is_drawable could still be false
        // for a widget that is about to appear.
        runMainLoopUntil([&] { return child.get_mapped(); }, 5);
    }
    ~TestWindow() { window.destroy(); }
};

// A missing widget and one that exists but is hidden or unmapped both count as not shown.
bool shown(Gtk::Widget& root, const std::string& name) {
    auto* widget = findNamed(root, name);
    return widget && widget->is_drawable();
}

// The visible texts under root, in order.
std::vector<std::string> texts(Gtk::Widget& root) {
    // Walks depth first, parent before children. A hidden widget ends the walk for its whole
    // subtree, and empty labels are left out, while a label of two spaces is kept.
    std::vector<std::string> found;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (!widget.get_visible())
            return;
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && !label->get_text().empty())
            found.push_back(label->get_text());
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    walk(root);
    return found;
}

// Defaults describe a plain text reply, so each case names only what sets it apart.
AISidebarMessage reply(std::string text, bool streaming, std::optional<std::string> status = std::nullopt,
                       std::optional<Bytes> image = std::nullopt) {
    AISidebarMessage message;
    message.role = AISidebarMessageRole::assistant;
    message.text = std::move(text);
    message.isStreaming = streaming;
    message.transientStatus = std::move(status);
    message.responseImageData = std::move(image);
    return message;
}

// The table pins down which content takes precedence. The first text to arrive replaces the
// status, even though the message still carries one, and the actions wait until streaming ends. A
// finished reply with neither text nor image gets "No response." and no actions, but two spaces
// count as an answer with all the text actions.
TEST(AISidebarMessageRowTest, AReplyShowsWhatItsStateHolds) {
    const std::string png = orvane::testing::pngBytes(40, 20);
    const Bytes picture(png.begin(), png.end());
    // Three bytes that form no picture: the rating buttons are still expected, but there is
    // nothing to copy.
    const Bytes broken{1, 2, 3};
    struct Case {
        const char* what;
        AISidebarMessage message;
        std::vector<std::string> texts;
        bool activity;
        std::vector<const char*> actions;
    } cases[] = {
        {"waiting, with a step's status",
         reply("", true, "Reading the page"),
         {"Reading the page"},
         true,
         {}},
        {"waiting without a status", reply("", true), {}, true, {}},
        {"arriving: the text only",
         reply("The library", true, "Reading the page"),
         {"The library"},
         false,
         {}},
        {"finished",
         reply("Opens at *nine* %d", false),
         {"Opens at *nine* %d"},
         false,
         {"agent-feedback-up", "agent-feedback-down", "agent-copy-text"}},
        {"finished blank",
         reply("  ", false),
         {"  "},
         false,
         {"agent-feedback-up", "agent-feedback-down", "agent-copy-text"}},
        {"finished empty", reply("", false), {"No response."}, false, {}},
        {"an image only",
         reply("", false, std::nullopt, picture),
         {},
         false,
         {"agent-feedback-up", "agent-feedback-down", "agent-copy-image"}},
        {"image data that does not decode",
         reply("", false, std::nullopt, broken),
         {},
         false,
         {"agent-feedback-up", "agent-feedback-down"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No feedback callback is given, and the finished cases still expect their rating buttons.
        auto* row = Gtk::make_managed<AISidebarMessageRow>(c.message, nullptr);
        TestWindow shownRow(*row);
        runMainLoopFor(0.05);
        EXPECT_EQ(texts(*row), c.texts);
        EXPECT_EQ(shown(*row, "agent-activity-status"), c.activity);
        // Goes through all four actions in every case, so an extra button fails as well as a
        // missing one. For the image-only reply, agent-copy-text must not be shown. The search
        // compares with a std::string because two const char pointers would be compared by
        // address.
        for (const char* action :
             {"agent-feedback-up", "agent-feedback-down", "agent-copy-text", "agent-copy-image"})
            EXPECT_EQ(shown(*row, action),
                      std::find(c.actions.begin(), c.actions.end(), std::string(action)) != c.actions.end())
                << action;
    }
}

TEST(AISidebarMessageRowTest, AStreamedReplyChangesInItsPlaceAndTakesItsRating) {
    AISidebarMessage message = reply("", true);
    std::vector<AISidebarResponseFeedback> clicks;
    auto* row = Gtk::make_managed<AISidebarMessageRow>(
        message, [&](AISidebarResponseFeedback clicked) { clicks.push_back(clicked); });
    TestWindow shownRow(*row);
    // The label must exist while the reply is still empty, so that the first piece of text has a
    // place to go.
    auto* text = dynamic_cast<Gtk::Label*>(findNamed(*row, "agent-message-text"));
    ASSERT_TRUE(text);
    message.text = "The library opens";
    row->update(message);
    // Compares pointers: a row that rebuilt its label would fail here even if the text were right.
    EXPECT_EQ(findNamed(*row, "agent-message-text"), text) << "the same label, its text changed";
    EXPECT_EQ(text->get_text(), "The library opens");
    message.text += " at nine.";
    message.isStreaming = false;
    // The rating arrives in the same update that ends the stream, so the buttons must appear with
    // the right one already selected.
    message.feedback = AISidebarResponseFeedback::negative;
    row->update(message);
    EXPECT_EQ(text->get_text(), "The library opens at nine.");
    auto* up = dynamic_cast<AISidebarNativeIconButton*>(findNamed(*row, "agent-feedback-up"));
    auto* down = dynamic_cast<AISidebarNativeIconButton*>(findNamed(*row, "agent-feedback-down"));
    ASSERT_TRUE(up && down);
    EXPECT_FALSE(up->isSelected());
    EXPECT_TRUE(down->isSelected());
    // Emitting the signal runs the handlers at once, so clicks can be checked without turning the
    // main loop.
    g_signal_emit_by_name(up->gobj(), "clicked");
    // Expects one report naming the button that was pressed, although the message already holds
    // the opposite rating.
    EXPECT_EQ(clicks, std::vector<AISidebarResponseFeedback>{AISidebarResponseFeedback::positive});
}

TEST(AISidebarMessageRowTest, APromptShowsTwoOfItsChipsAndCountsTheRest) {
    // Covers both sides of the limit of two: 2 is the last count without a remainder and 3 the
    // first with one.
    for (std::size_t count : {0u, 1u, 2u, 3u, 10u}) {
        SCOPED_TRACE(count);
        AISidebarMessage message;
        message.role = AISidebarMessageRole::user;
        message.text = "Compare these";
        // The first chip has an empty second text and the others have "example.org", so both forms
        // fall within the two chips that are shown.
        for (std::size_t i = 0; i < count; ++i)
            message.contextChips.push_back({"history-" + std::to_string(i), "Page " + std::to_string(i),
                                            i == 0 ? "" : "example.org", "globe", std::nullopt, std::nullopt,
                                            false});
        auto* row = Gtk::make_managed<AISidebarMessageRow>(message, nullptr);
        TestWindow shownRow(*row);
        std::vector<std::string> expected;
        // For ten chips the list becomes "Page 0", "Page 1", "example.org", "+8", "Compare these".
        // The first chip adds no line for its empty text, and the prompt comes after the chips.
        for (std::size_t i = 0; i < std::min<std::size_t>(count, 2); ++i) {
            expected.push_back("Page " + std::to_string(i));
            if (i > 0)
                expected.push_back("example.org");
        }
        if (count > 2)
            expected.push_back("+" + std::to_string(count - 2));
        expected.push_back("Compare these");
        EXPECT_EQ(texts(*row), expected);
        EXPECT_TRUE(shown(*row, "user-message-bubble"));
    }
}

TEST(AISidebarMessageRowTest, CopyAsTextPutsTheTextOnTheClipboardAndConfirmsForAMoment) {
    // The asterisks and the percent sign would reveal any step that treats the text as markup or
    // as a format.
    const std::string answer = "Opens at *nine*, 50% off";
    auto* row = Gtk::make_managed<AISidebarMessageRow>(reply(answer, false), nullptr);
    TestWindow shownRow(*row);
    auto* copy = dynamic_cast<AISidebarNativeIconButton*>(findNamed(*row, "agent-copy-text"));
    ASSERT_TRUE(copy);
    g_signal_emit_by_name(copy->gobj(), "clicked");
    // Read right after the signal, with no main loop turn between, so the confirmation has to be
    // set within the click handler itself.
    EXPECT_TRUE(copy->isSelected()) << "the check mark";
    EXPECT_EQ(copy->get_tooltip_text(), "Copied");
    std::optional<std::string> pasted;
    auto clipboard = row->get_clipboard();
    // The read finishes in a later main loop turn, so the result is collected through pasted,
    // which stays empty until then.
    clipboard->read_text_async(
        [&](const Glib::RefPtr<Gio::AsyncResult>& result) { pasted = clipboard->read_text_finish(result); });
    ASSERT_TRUE(runMainLoopUntil([&] { return pasted.has_value(); }, 5));
    EXPECT_EQ(*pasted, answer);
    // Nothing more is clicked: the button has to drop its check mark and restore its tooltip by
    // itself within five seconds.
    EXPECT_TRUE(runMainLoopUntil([&] { return !copy->isSelected(); }, 5)) << "the confirmation ends";
    EXPECT_EQ(copy->get_tooltip_text(), "Copy as text");
}

// A pasted book in a prompt: its bubble shows the start, and the prompt
// stays whole in the conversation.
TEST(AISidebarMessageRowTest, ALongPromptsBubbleShowsItsStart) {
    std::string book;
    // Each piece has 15 characters but 17 bytes, since é takes two bytes in UTF-8. The loop ends
    // after 11765 pieces, at 200005 bytes, and a cut at 5000 bytes would fall elsewhere than one
    // at 5000 characters.
    while (book.size() < 200000)
        book += "épée and gamma ";
    const std::string shortPrompt = "Compare these two";
    // The short prompt is the counterpart: it must appear unchanged, with no ellipsis.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {shortPrompt, shortPrompt}, {book, UnicodeText::prefixCharacters(book, 5000) + "…"}}) {
        AISidebarMessage prompt;
        prompt.role = AISidebarMessageRole::user;
        prompt.text = text;
        auto* row = Gtk::make_managed<AISidebarMessageRow>(prompt, nullptr);
        TestWindow shownRow(*row);
        auto* label = dynamic_cast<Gtk::Label*>(findNamed(*row, "user-message-text"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->get_text().raw(), expected);
        // Only the label is cut; the row's message keeps the full text.
        EXPECT_EQ(row->message().text, text);
    }
}

// A long reply streamed piece by piece: no label holds the whole of it, and
// a new piece leaves the parts before the last as they were, so a piece does
// not lay out the whole reply again.
TEST(AISidebarMessageRowTest, ALongReplyGrowsInPartsCutAtItsLineBreaks) {
    AISidebarMessage message = reply("", true);
    auto* row = Gtk::make_managed<AISidebarMessageRow>(message, nullptr);
    TestWindow shownRow(*row);
    std::vector<Gtk::Label*> before;
    // The lines add up to 18690 bytes, so with every label below 2000 characters the finished
    // reply needs at least ten parts.
    for (int line = 0; line < 400; ++line) {
        message.text += "Line " + std::to_string(line) + " of the reply, with a few words on it.\n";
        row->update(message);
        // Remembers the labels midway, after 201 lines, to compare with those at the end. The
        // parts are siblings, starting at the label that carries the name.
        if (line == 200)
            for (auto* child = findNamed(*row, "agent-message-text"); child;
                 child = child->get_next_sibling())
                before.push_back(dynamic_cast<Gtk::Label*>(child));
    }
    message.text += "The end.";
    message.isStreaming = false;
    row->update(message);
    std::vector<Gtk::Label*> parts;
    std::string shown;
    for (auto* child = findNamed(*row, "agent-message-text"); child; child = child->get_next_sibling()) {
        auto* label = dynamic_cast<Gtk::Label*>(child);
        ASSERT_TRUE(label);
        EXPECT_LT(label->get_text().size(), 2000u);
        // The line break at a cut belongs to neither label, so it is put back here: "a" and "b"
        // give "a\nb".
        shown += (parts.empty() ? "" : "\n") + label->get_text().raw();
        parts.push_back(label);
    }
    EXPECT_EQ(shown, message.text) << "the parts, joined at their line breaks, are the reply";
    ASSERT_GT(before.size(), 1u);
    // Leaves out the last of the earlier labels, which was still growing when it was noted and may
    // have changed since.
    for (std::size_t i = 0; i + 1 < before.size(); ++i)
        EXPECT_EQ(parts.at(i), before[i]) << "part " << i << " stays the same label";
    // A short reply is one label, as before.
    message.text = "Short.";
    // Going from many parts to one must remove the surplus labels. Hiding them would not be
    // enough, as the first label may have no next sibling.
    row->update(message);
    auto* first = findNamed(*row, "agent-message-text");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->get_next_sibling());
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(first)->get_text(), "Short.");
}

} // namespace
