// Text read from pictures by the real recogniser: text drawn with Pango at
// screen sizes, a picture without text, and the shaping of what it reads.
#include "platform/UnicodeText.h"
#include "services/assistant/context/ImageTextRecognizer.h"

#include "support/TestEnvironment.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Dark lines of text at the given pixel heights on a light page, as a capture
// of a 1440 by 900 window would show them.
Image renderedText(const std::vector<std::pair<std::string, int>>& lines, int width = 1440,
                   int height = 900) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.98, 0.98, 0.96);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    double y = 40;
    for (const auto& [text, pixels] : lines) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text.c_str(), -1);
        cairo_move_to(cr, 60, y);
        pango_cairo_show_layout(cr, layout);
        y += pixels * 2.2;
        pango_font_description_free(font);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
    G_GNUC_END_IGNORE_DEPRECATIONS
    cairo_surface_destroy(surface);
    return adoptImage(pixbuf);
}

TEST(ImageTextRecognizerTest, ReadsRenderedLinesInReadingOrder) {
    const Image image = renderedText({{"Harbour lights open at nine", 28},
                                      {"Tickets cost 42 dollars each", 22},
                                      {"Ferries leave from pier seven", 18}});
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageTextRecognizer::recognizedText(image),
              "Harbour lights open at nine\nTickets cost 42 dollars each\nFerries leave from pier seven");
}

TEST(ImageTextRecognizerTest, APictureWithoutTextGivesNone) {
    EXPECT_EQ(ImageTextRecognizer::recognizedText(renderedText({})), std::nullopt);
    EXPECT_EQ(ImageTextRecognizer::recognizedText(Image()), std::nullopt);
}

TEST(ImageTextRecognizerTest, AnswersOnTheMainLoop) {
    std::optional<std::optional<std::string>> answer;
    ImageTextRecognizer::recognizeText(renderedText({{"Lighthouse", 40}}),
                                       [&](std::optional<std::string> text) { answer = std::move(text); });
    // Nothing is read on the caller's turn.
    EXPECT_FALSE(answer);
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }, 60));
    EXPECT_EQ(*answer, "Lighthouse");
}

TEST(ImageTextRecognizerTest, ReadLinesAreSingleSpacedAndCut) {
    EXPECT_EQ(ImageTextRecognizer::joinedLines({" a\tb \n c  d ", "", " \n\t", "e\u00a0\u00a0f"}),
              "a b c d\ne f");
    EXPECT_EQ(ImageTextRecognizer::joinedLines({" ", "\t\n"}), std::nullopt);
    // Cut after the 6,000th character as users count them, even inside a word.
    const std::string accented = "e\u0301";
    std::string long_;
    for (int i = 0; i < 7000; ++i)
        long_ += accented;
    const auto cut = ImageTextRecognizer::joinedLines({long_});
    ASSERT_TRUE(cut);
    EXPECT_EQ(UnicodeText::characterCount(*cut), 6000u);
    EXPECT_EQ(cut->size(), 6000u * accented.size());
}

} // namespace
