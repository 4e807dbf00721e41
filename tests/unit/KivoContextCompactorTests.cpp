#include "platform/UnicodeText.h"
#include "services/assistant/context/KivoContextCompactor.h"
#include "services/assistant/context/KivoContextSections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;

namespace {

// A page of numbered lines, each about 60 characters; `marked` lines carry
// the word "zebra".
std::vector<std::string> pageLines(int count, const std::vector<int>& marked = {}) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        bool isMarked = std::find(marked.begin(), marked.end(), i) != marked.end();
        lines.push_back("Line " + std::to_string(i) + (isMarked ? " Zebra" : "") +
                        " tells of gardens, hedges, soil and the seasons.");
    }
    return lines;
}

std::string joinedLines(const std::vector<std::string>& lines, std::size_t from = 0,
                        std::size_t to = std::string::npos) {
    std::string text;
    for (std::size_t i = from; i < std::min(to, lines.size()); ++i)
        text += (text.empty() ? "" : "\n") + lines[i];
    return text;
}

// The page context as the store writes it.
std::string contextText(const std::string& pageText, const std::string& controls = {},
                        const std::string& recognized = {}) {
    std::string text = "Full page semantic text:\n" + pageText;
    if (!controls.empty())
        text += "\n\nVisible page controls and links:\n" + controls;
    if (!recognized.empty())
        text += "\n\nVisible page image text from OCR:\n" + recognized;
    return text;
}

std::string compacted(const std::string& text, const std::string& prompt) {
    auto result = KivoContextCompactor::compactedContextIfNeeded(
        AIPageContext{"Title", "https://a.example/", text}, prompt);
    return result && result->text ? *result->text : std::string("<none>");
}

// The focused lines of a compacted text, one a line.
std::string focusedPart(const std::string& compact) {
    const std::string start = "Focused lines matching the question:\n";
    auto from = compact.find(start);
    auto to = compact.find("\n\nTrailing page text:\n");
    if (from == std::string::npos || to == std::string::npos)
        return "<missing>";
    return compact.substr(from + start.size(), to - from - start.size());
}

TEST(KivoContextSectionsTest, SplitsTheTextAtItsHeadings) {
    const std::string all = contextText("Intro\nBody", "- button: Go", "Sale 50%");
    EXPECT_EQ(KivoContextSections::semanticPageText(all), "Full page semantic text:\nIntro\nBody\n\n");
    EXPECT_EQ(KivoContextSections::visibleControlsSection(all), "- button: Go");
    EXPECT_EQ(KivoContextSections::visibleOCRSection(all), "Sale 50%");

    const std::string pageOnly = contextText("Just text");
    EXPECT_EQ(KivoContextSections::semanticPageText(pageOnly), pageOnly);
    EXPECT_EQ(KivoContextSections::visibleControlsSection(pageOnly), std::nullopt);
    EXPECT_EQ(KivoContextSections::visibleOCRSection(pageOnly), std::nullopt);

    // The recognised text alone; a heading with nothing after it is no section.
    const std::string recognizedOnly =
        "Full page semantic text:\n\n\nVisible page image text from OCR:\nLogo";
    EXPECT_EQ(KivoContextSections::semanticPageText(recognizedOnly), "Full page semantic text:\n\n\n");
    EXPECT_EQ(KivoContextSections::visibleOCRSection(recognizedOnly), "Logo");
    EXPECT_EQ(KivoContextSections::visibleControlsSection("Visible page controls and links:\n  \n"),
              std::nullopt);
    EXPECT_EQ(KivoContextSections::semanticPageText(std::nullopt), std::nullopt);
}

TEST(KivoContextCompactorTest, LeavesShortOrAbsentContextsAlone) {
    EXPECT_EQ(KivoContextCompactor::compactedContextIfNeeded(std::nullopt, "zebra"), std::nullopt);
    EXPECT_EQ(KivoContextCompactor::compactedContextIfNeeded(AIPageContext{"T", "u", std::nullopt}, "zebra"),
              std::nullopt);

    // 18,000 characters stay; one more is compacted. Multi-byte characters
    // count once, so the limit is not one of bytes.
    std::string text = contextText(joinedLines(pageLines(250)));
    auto padded = [&](std::size_t characters) {
        std::string result = text;
        for (std::size_t n = UnicodeText::characterCount(text); n < characters; ++n)
            result += "é";
        return result;
    };
    EXPECT_EQ(UnicodeText::characterCount(padded(18000)), 18000u);
    EXPECT_EQ(compacted(padded(18000), "zebra"), "<none>");
    const auto result = KivoContextCompactor::compactedContextIfNeeded(
        AIPageContext{"Title", "https://a.example/", padded(18001)}, "zebra");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title, "Title");
    EXPECT_EQ(result->url, "https://a.example/");
    ASSERT_TRUE(result->text);
    EXPECT_LT(UnicodeText::characterCount(*result->text), 18001u);
}

TEST(KivoContextCompactorTest, KeepsTheStartTheEndTheLinesAskedAboutAndShortControls) {
    const auto lines = pageLines(600, {0, 300, 303, 599});
    std::string controls;
    for (int i = 0; i < 80; ++i)
        controls += (i ? "\n" : "") + std::string("- link: Item   ") + std::to_string(i) +
                    " see https://shop.example/extra [visible: top left] [url: https://shop.example/" +
                    std::to_string(i) + "]";
    const std::string recognized(3000, 'R');
    const std::string text = contextText(joinedLines(lines), controls, recognized);
    const std::string compact = compacted(text, "Where is the zebra?");

    // The page text runs up to the controls' heading, its label line and the
    // blank line before the heading included.
    const std::string pageText = "Full page semantic text:\n" + joinedLines(lines) + "\n\n";
    // A match on the page's first line keeps the label line before it.
    const std::string expectedFocus = "Full page semantic text:\n" + joinedLines(lines, 0, 8) + "\n" +
                                      joinedLines(lines, 298, 311) + "\n" + joinedLines(lines, 597, 600);
    EXPECT_EQ(focusedPart(compact), expectedFocus);

    // The sections in order, the page label twice (once in the leading slice).
    std::vector<std::string> headings = {
        "Full page semantic text:\nLeading page text:\nFull page semantic text:\n",
        "\n\nFocused lines matching the question:\n", "\n\nTrailing page text:\n",
        "\n\nVisible page controls and links:\n", "\n\nVisible page image text from OCR:\n"};
    std::size_t at = 0;
    for (const auto& heading : headings) {
        auto found = compact.find(heading, at);
        ASSERT_NE(found, std::string::npos) << heading;
        at = found + heading.size();
    }
    EXPECT_EQ(compact.find("Full page semantic text:\nLeading page text:\n" + pageText.substr(0, 2500) +
                           "\n\nFocused lines"),
              0u);
    EXPECT_NE(compact.find("\n\nTrailing page text:\n" + pageText.substr(pageText.size() - 2500) +
                           "\n\nVisible page controls and links:\n"),
              std::string::npos);

    // Controls lose their addresses and extra spaces, and only 30 stay.
    const auto controlsPart = compact.substr(compact.find("Visible page controls and links:\n"));
    EXPECT_NE(controlsPart.find("- link: Item 0 see [visible: top left]\n- link: Item 1 see"),
              std::string::npos);
    EXPECT_NE(controlsPart.find("- link: Item 29 see [visible: top left]\n\nVisible page image text"),
              std::string::npos);
    EXPECT_EQ(controlsPart.find("Item 30"), std::string::npos);
    EXPECT_EQ(controlsPart.find("https://"), std::string::npos);
    // The recognised text is cut to 2,500 characters, and nothing follows it.
    EXPECT_TRUE(compact.ends_with("OCR:\n" + std::string(2500, 'R')));
}

TEST(KivoContextCompactorTest, FocusesOnQuestionWordsOnly) {
    const std::string text = contextText(joinedLines(pageLines(400, {50})));
    // Only stop words and short words: no terms, so none found.
    EXPECT_EQ(focusedPart(compacted(text, "what is it?")), "None found.");
    EXPECT_EQ(focusedPart(compacted(text, "Is this about the page?")), "None found.");
    // No line matches.
    EXPECT_EQ(focusedPart(compacted(text, "giraffes")), "None found.");
    // Terms match inside words and ignore case ("ZEBR" is in "Zebra").
    const auto lines = pageLines(400, {50});
    EXPECT_EQ(focusedPart(compacted(text, "ZEBR")), joinedLines(lines, 48, 58));

    // Every line matches: the first 45 lines, and no more.
    EXPECT_EQ(focusedPart(compacted(text, "gardens")),
              "Full page semantic text:\n" + joinedLines(lines, 0, 44));

    // Without any heading the whole text is page text, with no other block.
    std::string plain = joinedLines(pageLines(400, {50}));
    const std::string compact = compacted(plain, "zebra");
    EXPECT_EQ(compact.find("Visible page"), std::string::npos);
    EXPECT_TRUE(compact.starts_with("Full page semantic text:\nLeading page text:\nLine 0 "));
}

// A question about several tabs: each page keeps its heading, title, address,
// start and end, whichever of them has controls or recognised text.
TEST(KivoContextCompactorTest, ShortensEachTabOfAQuestionAboutSeveralOnItsOwn) {
    auto page = [](const std::string& name, bool withControls) {
        std::vector<std::string> lines;
        for (int i = 0; i < 200; ++i)
            lines.push_back(name + " line " + std::to_string(i) + " tells of gardens, hedges and soil.");
        return contextText(joinedLines(lines),
                           withControls ? "- button: Buy " + name + " [visible: top left]" : "",
                           withControls ? name + " as read from the picture" : "");
    };
    struct Section {
        std::string heading, name;
    };
    const std::vector<Section> pages = {
        {"Current page", "Alpha"}, {"Mentioned tab", "Bravo"}, {"Mentioned tab", "Charlie"}};
    std::string text;
    for (const auto& [heading, name] : pages) {
        text += heading + ":\nTitle: Page " + name + "\nURL: https://" + name + ".example/\nText excerpt:\n" +
                page(name, name != "Charlie") + "\n\n";
    }
    text +=
        "History page:\nTitle: Old visit\nURL: https://old.example/\n\nUploaded file: notes.txt\nbuy milk";
    const std::string compact = compacted(text, "Which of these sells a hedge?");
    ASSERT_NE(compact, "<none>");
    EXPECT_LT(UnicodeText::characterCount(compact), UnicodeText::characterCount(text));
    for (const auto& [heading, name] : pages) {
        SCOPED_TRACE(name);
        const auto at =
            compact.find(heading + ":\nTitle: Page " + name + "\nURL: https://" + name +
                         ".example/\nText excerpt:\nFull page semantic text:\nLeading page text:\n");
        ASSERT_NE(at, std::string::npos);
        const auto next = compact.find("\n\nMentioned tab:\n", at + 1);
        const std::string own = compact.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_NE(own.find(name + " line 0 "), std::string::npos);
        EXPECT_NE(own.find(name + " line 199 "), std::string::npos);
        EXPECT_EQ(own.find(name + " line 100 "), std::string::npos) << "the middle is left out";
        EXPECT_EQ(own.find("Buy " + name) != std::string::npos, name != "Charlie");
    }
    EXPECT_TRUE(compact.ends_with("\n\nHistory page:\nTitle: Old visit\nURL: "
                                  "https://old.example/\n\nUploaded file: notes.txt\nbuy milk"));
}

} // namespace
