#include "platform/UnicodeText.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

using namespace orvane;

// ASCII is answered without ICU: it must agree with ICU's White_Space for
// every character, the line breaks and the spaces both.
TEST(UnicodeText, TrimsExactlyTheAsciiCharactersUnicodeCallsWhiteSpace) {
    for (int c = 1; c < 0x80; ++c) {
        const std::string character(1, static_cast<char>(c));
        const bool white = u_isUWhiteSpace(c);
        EXPECT_EQ(UnicodeText::trimmingWhitespaceAndNewlines(character + "x" + character),
                  white ? "x" : character + "x" + character)
            << "U+" << std::hex << c;
        EXPECT_EQ(UnicodeText::isWhitespaceCharacter(character), white) << "U+" << std::hex << c;
    }
    EXPECT_EQ(UnicodeText::trimmingWhitespaceAndNewlines("\xC2\x85\xE2\x80\xA8 \tname\r\n\xE3\x80\x80"),
              "name");
    EXPECT_TRUE(UnicodeText::isBlank(" \t\r\n\v\f"));
    EXPECT_FALSE(UnicodeText::isBlank(" \x1F "));
}
