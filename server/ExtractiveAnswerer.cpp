#include "ExtractiveAnswerer.h"

#include "AgentPlanner.h"

#include <glib.h>

#include <algorithm>
#include <set>

namespace orvane::cloud {

namespace {

const std::set<std::string>& stopWords() {
    static const std::set<std::string> words = {
        "a",     "an",   "and",  "are",   "as",   "at",    "be",    "but",   "by",    "can",  "could",
        "did",   "do",   "does", "for",   "from", "had",   "has",   "have",  "how",   "i",    "if",
        "in",    "is",   "it",   "its",   "me",   "my",    "of",    "on",    "or",    "page", "please",
        "say",   "says", "so",   "tell",  "that", "the",   "their", "there", "these", "this", "to",
        "was",   "we",   "were", "what",  "when", "where", "which", "who",   "why",   "will", "with",
        "would", "you",  "your", "about", "does", "any",   "all",   "they",  "them",  "than", "then",
        "into",  "out",  "up",   "not",   "no",   "yes"};
    return words;
}

// Lower-case words of letters and digits; bytes above ASCII count as letters,
// so words of other scripts stay whole.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    std::string current;
    auto flush = [&] {
        if (!current.empty())
            found.push_back(std::move(current));
        current.clear();
    };
    for (unsigned char c : text) {
        if (g_ascii_isalnum(c) || c >= 0x80)
            current += static_cast<char>(g_ascii_tolower(c));
        else
            flush();
    }
    flush();
    return found;
}

std::set<std::string> terms(const std::string& text) {
    std::set<std::string> result;
    for (auto& word : words(text))
        if (!stopWords().count(word) && (word.size() > 1 || g_ascii_isdigit(word[0])))
            result.insert(word);
    return result;
}

// The labels the browser puts around its context ("Current page:",
// "Mentioned tab:", "Text excerpt:", a page's "URL: ...") are no answer.
bool isSectionHeading(const std::string& line) {
    if (line.rfind("URL: ", 0) == 0)
        return true;
    return line.back() == ':' && words(line).size() <= 4;
}

std::string trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Sentences end at ". ", "! ", "? " or a line break.
std::vector<std::string> sentences(const std::string& text) {
    std::vector<std::string> result;
    std::string current;
    auto flush = [&] {
        std::string sentence = trimmed(current);
        current.clear();
        if (!sentence.empty() && !isSectionHeading(sentence))
            result.push_back(std::move(sentence));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            flush();
            continue;
        }
        current += c;
        if ((c == '.' || c == '!' || c == '?') && (i + 1 == text.size() || text[i + 1] == ' '))
            flush();
    }
    flush();
    return result;
}

std::string chunk(const std::string& delta) {
    return nlohmann::json{{"type", "text-delta"}, {"delta", delta}}.dump();
}

std::string stringField(const nlohmann::json& object, const char* key) {
    if (object.is_object() && object.contains(key) && object[key].is_string())
        return object[key].get<std::string>();
    return {};
}

} // namespace

std::vector<std::string> ExtractiveAnswerer::bestSentences(const std::string& question,
                                                           const std::string& text) {
    auto wanted = terms(question);
    struct Scored {
        std::size_t index;
        std::size_t score;
        std::string sentence;
        std::vector<std::string> words;
    };
    std::vector<Scored> scored;
    auto all = sentences(text);
    // The page's text and the text read from its picture often say the same
    // line twice, the picture's without its full stop or in another case; an
    // answer quotes it once.
    std::set<std::vector<std::string>> seen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto sentenceWords = words(all[i]);
        if (!seen.insert(sentenceWords).second)
            continue;
        std::size_t score = 0;
        for (auto& term : terms(all[i]))
            score += wanted.count(term);
        if (score > 0)
            scored.push_back({i, score, all[i], std::move(sentenceWords)});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    // A line the picture's text broke in two ("Rain is" / "expected on
    // Saturday.") is a piece of a sentence already there: quote the whole one.
    auto isPieceOfAnother = [&](const Scored& candidate) {
        for (const auto& other : scored) {
            if (&other == &candidate || other.words.size() <= candidate.words.size())
                continue;
            if (std::search(other.words.begin(), other.words.end(), candidate.words.begin(),
                            candidate.words.end()) != other.words.end())
                return true;
        }
        return false;
    };
    std::vector<Scored> picked;
    for (const auto& candidate : scored) {
        if (picked.size() == maximumSentences)
            break;
        if (!isPieceOfAnother(candidate))
            picked.push_back(candidate);
    }
    scored = std::move(picked);
    // The best few, read in the page's own order.
    std::sort(scored.begin(), scored.end(),
              [](const Scored& a, const Scored& b) { return a.index < b.index; });
    std::vector<std::string> result;
    for (auto& item : scored)
        result.push_back(std::move(item.sentence));
    return result;
}

std::vector<std::string> ExtractiveAnswerer::reply(const nlohmann::json& request) {
    std::string message = trimmed(stringField(request, "message"));
    const nlohmann::json context =
        request.contains("context") ? request["context"] : nlohmann::json::object();
    std::string title = trimmed(stringField(context, "title"));
    std::string text = stringField(context, "text");

    if (AgentPlanner::understands(message))
        return {nlohmann::json{{"type", "tool-input-available"},
                               {"toolName", "requestBrowserControl"},
                               {"input", {{"goal", message}}}}
                    .dump()};
    std::string source = title.empty() ? "this page" : "“" + title + "”";
    if (trimmed(text).empty())
        return {
            chunk("There is no page text to answer from. Open a page and ask about it: without a provider "
                  "key this service answers only from the page you are looking at.")};
    auto best = bestSentences(message, text);
    if (best.empty())
        return {chunk("I could not find anything about that on " + source + ".")};
    std::vector<std::string> events = {chunk("From " + source + ":\n\n")};
    for (std::size_t i = 0; i < best.size(); ++i)
        events.push_back(chunk("- " + best[i] + (i + 1 < best.size() ? "\n" : "")));
    return events;
}

} // namespace orvane::cloud
