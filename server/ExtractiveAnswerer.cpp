#include "ExtractiveAnswerer.h"

#include "AgentPlanner.h"
#include "platform/UnicodeText.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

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

std::string inQuotes(const std::string& text) {
    return "“" + text + "”";
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A sentence of the context and the index of where it came from.
struct Passage {
    std::string sentence;
    std::size_t source;
};

// The context's sentences, each with its source. The browser heads each part
// of a context of several ("Current page:", "Mentioned tab:" and a "Title: "
// line, "History page:", "Uploaded file: NAME"), and within a page's text the
// text read from its picture ("Visible page image text from OCR:"); text
// before any heading is the page's own. Sentences end at ". ", "! ", "? " or
// a line break.
std::vector<Passage> passages(const std::string& text, std::vector<std::string>& sources) {
    std::vector<Passage> result;
    std::size_t section = 0; // the page, tab or file the lines belong to
    std::size_t current = 0; // the section, or the text of its picture
    std::vector<std::size_t> pictures(sources.size(), SIZE_MAX);
    bool titleNext = false;
    auto begin = [&](std::string name, bool named) {
        sources.push_back(std::move(name));
        pictures.push_back(SIZE_MAX);
        section = current = sources.size() - 1;
        titleNext = named;
    };
    auto addSentences = [&](const std::string& line) {
        std::string sentence;
        auto flush = [&] {
            std::string done = UnicodeText::trimmingWhitespaceAndNewlines(sentence);
            sentence.clear();
            if (!done.empty() && !isSectionHeading(done))
                result.push_back({std::move(done), current});
        };
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            sentence += c;
            if ((c == '.' || c == '!' || c == '?') && (i + 1 == line.size() || line[i + 1] == ' '))
                flush();
        }
        flush();
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = UnicodeText::trimmingWhitespaceAndNewlines(text.substr(start, end - start));
        start = end + 1;
        if (line == "Current page:") {
            section = current = 0;
            titleNext = false;
            continue;
        }
        if (line == "Mentioned tab:") {
            begin("a mentioned tab", true);
            continue;
        }
        if (line == "History page:") {
            begin("a page of your history", true);
            continue;
        }
        if (startsWith(line, "Uploaded file: ")) {
            begin(inQuotes(UnicodeText::trimmingWhitespaceAndNewlines(line.substr(15))), false);
            continue;
        }
        if (line == "Visible page image text from OCR:") {
            if (pictures[section] == SIZE_MAX) {
                sources.push_back("the picture of " + sources[section]);
                pictures.push_back(SIZE_MAX);
                pictures[section] = sources.size() - 1;
            }
            current = pictures[section];
            continue;
        }
        if (line == "Full page semantic text:" || line == "Visible page controls and links:" ||
            line == "Text excerpt:")
            current = section;
        if (titleNext && startsWith(line, "Title: ") && line.size() > 7)
            sources[section] = inQuotes(line.substr(7));
        titleNext = false;
        addSentences(line);
    }
    return result;
}

// The suffix array of a sequence whose last symbol is 0 and found nowhere
// else, all symbols below alphabet: prefix doubling with counting sorts,
// O(n log n).
std::vector<int> suffixArray(const std::vector<int>& symbols, int alphabet) {
    const int n = static_cast<int>(symbols.size());
    std::vector<int> order(n), classOf(n), count(std::max(alphabet, n), 0);
    for (int symbol : symbols)
        ++count[symbol];
    for (std::size_t i = 1; i < count.size(); ++i)
        count[i] += count[i - 1];
    for (int i = n - 1; i >= 0; --i)
        order[--count[symbols[i]]] = i;
    int classes = 1;
    classOf[order[0]] = 0;
    for (int i = 1; i < n; ++i) {
        if (symbols[order[i]] != symbols[order[i - 1]])
            ++classes;
        classOf[order[i]] = classes - 1;
    }
    std::vector<int> shifted(n), nextClass(n);
    for (int length = 1; length < n && classes < n; length <<= 1) {
        for (int i = 0; i < n; ++i)
            shifted[i] = order[i] - length < 0 ? order[i] - length + n : order[i] - length;
        std::fill(count.begin(), count.begin() + classes, 0);
        for (int i = 0; i < n; ++i)
            ++count[classOf[shifted[i]]];
        for (int i = 1; i < classes; ++i)
            count[i] += count[i - 1];
        for (int i = n - 1; i >= 0; --i)
            order[--count[classOf[shifted[i]]]] = shifted[i];
        nextClass[order[0]] = 0;
        classes = 1;
        for (int i = 1; i < n; ++i) {
            int a = order[i], b = order[i - 1];
            if (classOf[a] != classOf[b] || classOf[(a + length) % n] != classOf[(b + length) % n])
                ++classes;
            nextClass[a] = classes - 1;
        }
        classOf.swap(nextClass);
    }
    return order;
}

// Which of several word sequences stand whole inside a longer one of them:
// a suffix array over all of them, each closed by a separator of its own,
// and the common prefix of neighbouring suffixes.
class PieceFinder {
public:
    explicit PieceFinder(const std::vector<const std::vector<int>*>& sequences, int wordCount) {
        int separator = wordCount + 1;
        for (const auto* sequence : sequences) {
            starts_.push_back(static_cast<int>(symbols_.size()));
            for (int word : *sequence)
                symbols_.push_back(word + 1);
            symbols_.push_back(separator++);
        }
        symbols_.push_back(0);
        auto order = suffixArray(symbols_, separator);
        const int n = static_cast<int>(symbols_.size());
        rank_.assign(n, 0);
        for (int i = 0; i < n; ++i)
            rank_[order[i]] = i;
        // Kasai: the common prefix of each suffix and the next in order.
        common_.assign(n, 0);
        int shared = 0;
        for (int i = 0; i < n; ++i) {
            if (rank_[i] == n - 1) {
                shared = 0;
                continue;
            }
            int next = order[rank_[i] + 1];
            while (i + shared < n && next + shared < n && symbols_[i + shared] == symbols_[next + shared])
                ++shared;
            common_[rank_[i]] = shared;
            if (shared > 0)
                --shared;
        }
    }

    // True when the index-th sequence also stands in another one. The
    // suffixes that start with it are neighbours in the order, so one of the
    // two next to its own shares all of it when there is such another.
    bool isPiece(std::size_t index, std::size_t length) const {
        int rank = rank_[starts_[index]];
        int wanted = static_cast<int>(length);
        return (rank > 0 && common_[rank - 1] >= wanted) ||
               (rank + 1 < static_cast<int>(common_.size()) && common_[rank] >= wanted);
    }

private:
    std::vector<int> symbols_;
    std::vector<int> starts_;
    std::vector<int> rank_;
    std::vector<int> common_;
};

std::string chunk(const std::string& delta) {
    return nlohmann::json{{"type", "text-delta"}, {"delta", delta}}.dump();
}

std::string stringField(const nlohmann::json& object, const char* key) {
    if (object.is_object() && object.contains(key) && object[key].is_string())
        return object[key].get<std::string>();
    return {};
}

// "“A”", "“A” or “B”", "“A”, “B” or “C”".
std::string oneOf(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

} // namespace

std::vector<ExtractiveAnswerer::Quote> ExtractiveAnswerer::bestQuotes(const std::string& question,
                                                                      const std::string& text,
                                                                      const std::string& pageName) {
    auto wanted = terms(question);
    std::vector<std::string> sources = {pageName};
    auto all = passages(text, sources);
    // Each word as a number, and whether it is one of the question's terms.
    std::unordered_map<std::string, int> wordIDs;
    std::vector<bool> isWanted;
    struct Scored {
        std::size_t index;
        std::size_t score;
        std::vector<int> words;
    };
    std::vector<Scored> scored;
    // The page's text and the text read from its picture often say the same
    // line twice, the picture's without its full stop or in another case; an
    // answer quotes it once.
    std::set<std::vector<int>> seen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::vector<int> sentenceWords;
        for (auto& word : words(all[i].sentence)) {
            auto [found, added] = wordIDs.try_emplace(word, static_cast<int>(wordIDs.size()));
            if (added)
                isWanted.push_back(wanted.count(word) > 0);
            sentenceWords.push_back(found->second);
        }
        if (!seen.insert(sentenceWords).second)
            continue;
        std::vector<int> distinct = sentenceWords;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        std::size_t score = 0;
        for (int word : distinct)
            score += isWanted[word];
        if (score > 0)
            scored.push_back({i, score, std::move(sentenceWords)});
    }
    if (scored.empty())
        return {};
    // A line the picture's text broke in two ("Rain is" / "expected on
    // Saturday.") is a piece of a sentence already there: quote the whole one.
    // A sentence that holds a scored one scores too, so the scored ones are
    // all that need comparing.
    std::vector<const std::vector<int>*> sequences;
    for (const auto& item : scored)
        sequences.push_back(&item.words);
    PieceFinder pieces(sequences, static_cast<int>(wordIDs.size()));
    std::vector<std::size_t> byScore(scored.size());
    for (std::size_t i = 0; i < byScore.size(); ++i)
        byScore[i] = i;
    std::stable_sort(byScore.begin(), byScore.end(),
                     [&](std::size_t a, std::size_t b) { return scored[a].score > scored[b].score; });
    std::vector<std::size_t> picked;
    for (std::size_t candidate : byScore) {
        if (picked.size() == maximumSentences)
            break;
        if (!pieces.isPiece(candidate, scored[candidate].words.size()))
            picked.push_back(candidate);
    }
    // The best few, read in the context's own order.
    std::sort(picked.begin(), picked.end());
    std::vector<Quote> result;
    for (std::size_t item : picked) {
        auto& passage = all[scored[item].index];
        result.push_back({std::move(passage.sentence), sources[passage.source]});
    }
    return result;
}

std::vector<std::string> ExtractiveAnswerer::reply(const nlohmann::json& request) {
    std::string message = UnicodeText::trimmingWhitespaceAndNewlines(stringField(request, "message"));
    static const nlohmann::json none = nlohmann::json::object();
    const nlohmann::json& context =
        request.is_object() && request.contains("context") ? request["context"] : none;
    std::string title = UnicodeText::trimmingWhitespaceAndNewlines(stringField(context, "title"));
    std::string text = stringField(context, "text");

    if (AgentPlanner::understands(message))
        return {nlohmann::json{{"type", "tool-input-available"},
                               {"toolName", "requestBrowserControl"},
                               {"input", {{"goal", message}}}}
                    .dump()};
    std::string page = title.empty() ? "this page" : inQuotes(title);
    if (UnicodeText::isBlank(text))
        return {
            chunk("There is no page text to answer from. Open a page and ask about it: without a provider "
                  "key this service answers only from the page you are looking at.")};
    auto best = bestQuotes(message, text, page);
    if (best.empty()) {
        std::vector<std::string> sources = {page};
        std::vector<std::string> named;
        for (const auto& passage : passages(text, sources))
            if (std::find(named.begin(), named.end(), sources[passage.source]) == named.end())
                named.push_back(sources[passage.source]);
        return {
            chunk("I could not find anything about that on " + oneOf(named.empty() ? sources : named) + ".")};
    }
    // Quotes from one place follow one heading that names it.
    std::vector<std::string> events;
    for (std::size_t i = 0; i < best.size(); ++i) {
        bool sameAsBefore = i > 0 && best[i - 1].source == best[i].source;
        bool sameAsNext = i + 1 < best.size() && best[i + 1].source == best[i].source;
        if (!sameAsBefore)
            events.push_back(chunk((i == 0 ? "" : "\n\n") + std::string("From ") + best[i].source + ":\n\n"));
        events.push_back(chunk("- " + best[i].sentence + (sameAsNext ? "\n" : "")));
    }
    return events;
}

} // namespace orvane::cloud
