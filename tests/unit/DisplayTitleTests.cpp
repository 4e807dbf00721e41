/*
 * Compares raw titles with the text DisplayTitle::shown gives for them, from Unicode that must
 * survive untouched to controls that must go.
 */
#include "models/DisplayTitle.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(DisplayTitle, ShowsTitlesWithoutControlAndDirectionOverrides) {
    // The explicit length 8 keeps the zero byte in the input, where a plain literal would end at
    // "nul". Each undecodable byte gets a U+FFFD of its own, so two bad bytes give two.
    const std::pair<std::string, std::string> cases[] = {
        {"Plain title — ünïcödé 日本", "Plain title — ünïcödé 日本"},
        {"photo\u202Egnp.exe", "photognp.exe"},                           // right-to-left override
        {"a\u202Ab\u202Bc\u202Cd\u202De", "abcde"},                       // embeddings and their end
        {"x\u2066y\u2067z\u2068w\u2069", "xyzw"},                         // isolates
        {"Line one\r\n\tLine two\u2028three", "Line one Line two three"}, // breaks become one space
        {"\n\tPadded\n", "Padded"},
        {"bell\a del\x7F nul", std::string("bell del nul")},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"c1\xC2\x85next\xC2\x9B", "c1 next"}, // NEL spaces, CSI goes
        {"\u05E9\u05DC\u05D5\u05DD \u200Fmark", "\u05E9\u05DC\u05D5\u05DD \u200Fmark"}, // marks stay
        {"bad \xFF\xFE bytes", "bad \uFFFD\uFFFD bytes"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(DisplayTitle::shown(text), shown) << text;
}
