/*
 * Checks the two static functions that judge and clean up what a user types before it goes to the
 * assistant. One takes a prompt and whether a conversation exists and answers whether to send it;
 * the other gives the text in a plain form for comparison. Both are called without any object or
 * set-up, so a new case needs just another row or line. The expectations don't stop the test, so
 * one run reports each failing case.
 */
#include "services/assistant/context/KivoPromptPolicy.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

struct PromptCase {
    const char* prompt;
    bool hasConversation;
    bool sent;
};

TEST(KivoPromptPolicyTest, SendsQuestionsRequestsAndArithmeticButNotFragments) {
    const PromptCase cases[] = {
        // Nothing to send.
        {"", false, false},
        {"   ", false, false},
        {"\n\n", false, false},
        {"?!", false, false},
        // Fragments.
        {"ok", false, false},
        {"hm", false, false},
        {"ok?", false, false},
        {"is it", false, false},
        // A number alone is no arithmetic, and two characters are too few.
        {"12", false, false},
        {"12", true, false},
        // Arithmetic, with or without a conversation.
        {"2+2", false, true},
        {"3 x 4", false, true},
        {"what is 10/2", false, true},
        {"five times six", false, true},
        {"1e5 minus one", false, true},
        {"inf over nan", false, true},
        // Words.
        {"123", false, true},
        {"hey", false, true},
        {"summarize", false, true},
        {"is it?", false, true},
        {"hi there", false, true},
        {"12 apples", false, true},
        {"ok thanks", false, true},
        {"ok thanks", true, true},
        {"Whats up", false, true},
        {"teh", false, true},
        {"why so", true, true},
        {"why", true, true},
        {"hm ok", true, false},
        // Letters of any script count as words, and their characters as users see them.
        {"日本語", false, true},
        {"日本", false, false},
        {"e\u0301e\u0301", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivoPromptPolicy::canSubmit(c.prompt, c.hasConversation), c.sent)
            << "\"" << c.prompt << "\" with conversation " << c.hasConversation;
}

TEST(KivoPromptPolicyTest, NormalizesCaseMisspellingsAndSeparators) {
    // "Whats" becomes "what is" and "teh" becomes "the", runs of spaces shrink to one, and É is
    // lowered although it is not ASCII.
    EXPECT_EQ(KivoPromptPolicy::normalizedText("Whats  teh PRICE, of   ÉCLAIRS?!"),
              "what is the price of éclairs");
    // A hyphen, a tab and a no-break space each separate words as a space does.
    EXPECT_EQ(KivoPromptPolicy::normalizedText("co-op\tlist\u00a0item"), "co op list item");
    EXPECT_EQ(KivoPromptPolicy::normalizedText("?!"), "");
}

} // namespace
