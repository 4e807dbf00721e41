#include "AgentPlanner.h"

#include "models/BrowserAgentAction.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace orvane::cloud {

namespace {

struct Goal {
    enum class Kind { none, open, search, click, fill, select, scroll } kind = Kind::none;
    std::string target; // a control's label, a link's destination, "up" or "down"
    std::string value;  // the text to type or the option to choose
};

std::string lowered(std::string text) {
    for (auto& c : text)
        c = g_ascii_tolower(c);
    return text;
}

// Lower case, quotes dropped, runs of spaces made one.
std::string normalized(const std::string& text) {
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        // “ ” ‘ ’ in UTF-8
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            unsigned char last = text[i + 2];
            if (last == 0x9C || last == 0x9D || last == 0x98 || last == 0x99) {
                i += 2;
                continue;
            }
        }
        if (c == '"' || c == '\'')
            continue;
        if (g_ascii_isspace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += static_cast<char>(g_ascii_tolower(c));
    }
    return out;
}

// The goal's words are read from the front: a verb, then what it acts on,
// with the little words around it ("the", "field", "on this page") dropped.
// Each step looks at a fixed prefix or suffix or scans once for a separator,
// so a goal of any length is read in one pass.
using Text = std::string_view;

bool startsWith(Text text, Text prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(Text text, Text suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Drops the first of the prefixes the text starts with.
std::optional<Text> afterOneOf(Text text, std::initializer_list<Text> prefixes) {
    for (Text prefix : prefixes)
        if (startsWith(text, prefix))
            return text.substr(prefix.size());
    return std::nullopt;
}

// A name that may end in a word that says what it is ("the Search field"):
// without that word unless nothing would be left.
Text withoutTrailing(Text name, std::initializer_list<Text> suffixes) {
    for (Text suffix : suffixes)
        if (name.size() > suffix.size() && endsWith(name, suffix))
            return name.substr(0, name.size() - suffix.size());
    return name;
}

// What follows a verb: " [the ]NAME[ suffix]", the optional word first
// taken when something is left after it. None when there is no name.
std::optional<Text> object(Text rest, Text optionalWord, std::initializer_list<Text> suffixes) {
    if (!startsWith(rest, " ") || rest.size() == 1)
        return std::nullopt;
    rest.remove_prefix(1);
    if (!optionalWord.empty() && startsWith(rest, optionalWord) && rest.size() > optionalWord.size())
        rest.remove_prefix(optionalWord.size());
    return withoutTrailing(rest, suffixes);
}

// The same after an optional word right behind the verb (" on", " for"):
// with it when a name follows, else without.
std::optional<Text> objectAfter(Text rest, Text optionalLead, Text optionalWord,
                                std::initializer_list<Text> suffixes) {
    if (startsWith(rest, optionalLead))
        if (auto found = object(rest.substr(optionalLead.size()), optionalWord, suffixes))
            return found;
    return object(rest, optionalWord, suffixes);
}

// "VALUE SEPARATOR NAME": the first separator with something on both sides.
std::optional<std::pair<Text, Text>> splitAtFirst(Text text, std::initializer_list<Text> separators) {
    for (std::size_t at = 1; at < text.size(); ++at)
        for (Text separator : separators)
            if (text.compare(at, separator.size(), separator) == 0 && text.size() > at + separator.size())
                return std::pair{text.substr(0, at), text.substr(at + separator.size())};
    return std::nullopt;
}

// "VERB VALUE into|in [the ]NAME[ field]" and its kin.
std::optional<std::pair<Text, Text>> valueAndName(Text rest, std::initializer_list<Text> separators,
                                                  std::initializer_list<Text> suffixes) {
    if (!startsWith(rest, " "))
        return std::nullopt;
    auto parts = splitAtFirst(rest.substr(1), separators);
    if (!parts)
        return std::nullopt;
    Text name = parts->second;
    if (startsWith(name, "the ") && name.size() > 4)
        name.remove_prefix(4);
    return std::pair{parts->first, withoutTrailing(name, suffixes)};
}

// "fill[ in] [the ]NAME[ field] with VALUE".
std::optional<std::pair<Text, Text>> nameWithValue(Text rest) {
    for (bool in : {true, false}) {
        Text after = rest;
        if (in && !startsWith(after, " in"))
            continue;
        if (in)
            after.remove_prefix(3);
        if (!startsWith(after, " "))
            continue;
        after.remove_prefix(1);
        for (bool the : {true, false}) {
            Text named = after;
            if (the && !startsWith(named, "the "))
                continue;
            if (the)
                named.remove_prefix(4);
            auto parts = splitAtFirst(named, {" field with ", " box with ", " with "});
            if (parts)
                return parts;
        }
    }
    return std::nullopt;
}

Goal parse(const std::string& text) {
    std::string normalizedGoal = normalized(text);
    Text goal = normalizedGoal;
    while (!goal.empty() && (goal.back() == '.' || goal.back() == '!'))
        goal.remove_suffix(1);
    if (startsWith(goal, "please "))
        goal.remove_prefix(7);
    auto kind = [](Goal::Kind kind, Text target, Text value) {
        return Goal{kind, std::string(target), std::string(value)};
    };
    if (auto rest = afterOneOf(goal, {"scroll"})) {
        for (Text first : {" the page", ""})
            for (Text direction : {" up", " down", ""})
                for (Text last : {" the page", ""})
                    if (*rest == std::string(first) + std::string(direction) + std::string(last))
                        return kind(Goal::Kind::scroll, direction.empty() ? "down" : direction.substr(1), "");
    }
    if (auto rest = afterOneOf(goal, {"search", "look up"}))
        if (auto query =
                objectAfter(*rest, " for", "",
                            {" on this page", " on the page", " on this site", " on the site", " here"}))
            return kind(Goal::Kind::search, "search", *query);
    if (auto rest = afterOneOf(goal, {"type", "enter", "write", "put"}))
        if (auto parts = valueAndName(*rest, {" into ", " in "}, {" field", " box"}))
            return kind(Goal::Kind::fill, parts->second, parts->first);
    if (auto rest = afterOneOf(goal, {"fill"}))
        if (auto parts = nameWithValue(*rest))
            return kind(Goal::Kind::fill, parts->first, parts->second);
    if (auto rest = afterOneOf(goal, {"select", "choose", "pick"}))
        if (auto parts = valueAndName(*rest, {" in ", " from "}, {" menu", " list"}))
            return kind(Goal::Kind::select, parts->second, parts->first);
    if (auto rest = afterOneOf(goal, {"click", "press", "tap", "push", "hit"}))
        if (auto target = objectAfter(*rest, " on", "the ", {" button", " link"}))
            return kind(Goal::Kind::click, *target, "");
    if (auto rest = afterOneOf(goal, {"open", "go to", "navigate to", "visit", "follow"}))
        if (auto target = objectAfter(*rest, " the", "", {" link", " page"}))
            return kind(Goal::Kind::open, *target, "");
    return {};
}

// Where part first stands in text, or npos. std::string::find tries the part
// at every place it could start, which a long label and a long goal make
// quadratic; glibc's memmem takes linear time.
// (Not inlined: GCC then warns of a size it cannot have.)
[[gnu::noinline]] std::size_t findText(const std::string& text, const std::string& part) {
    const void* at = memmem(text.data(), text.size(), part.data(), part.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string::npos;
}

// The value the user wrote, with its own capitals, found again in the goal.
std::string asWritten(const std::string& goal, const std::string& value) {
    std::string plain;
    for (char c : goal)
        if (c != '"')
            plain += c;
    auto at = findText(lowered(plain), value);
    return at == std::string::npos ? value : plain.substr(at, value.size());
}

std::string stringField(const nlohmann::json& object, const char* key) {
    if (object.contains(key) && object[key].is_string())
        return object[key].get<std::string>();
    return {};
}

bool boolField(const nlohmann::json& object, const char* key) {
    return object.contains(key) && object[key].is_boolean() && object[key].get<bool>();
}

// How well a control answers to a wanted label: 3 the same, 2 containing it,
// 1 contained in it; 0 not at all.
int labelScore(const std::string& label, const std::string& wanted) {
    std::string have = normalized(label);
    if (have.empty() || wanted.empty())
        return 0;
    if (have == wanted)
        return 3;
    if (findText(have, wanted) != std::string::npos)
        return 2;
    if (have.size() >= 3 && findText(wanted, have) != std::string::npos)
        return 1;
    return 0;
}

const nlohmann::json* bestControl(const nlohmann::json& page, const std::string& wanted,
                                  std::initializer_list<const char*> kinds, bool matchURL = false,
                                  bool disabledToo = false) {
    const nlohmann::json* best = nullptr;
    int bestScore = 0;
    for (const auto& control : page["controls"]) {
        if (boolField(control, "disabled") && !disabledToo)
            continue;
        std::string kind = stringField(control, "kind");
        if (std::find_if(kinds.begin(), kinds.end(), [&](const char* k) { return kind == k; }) == kinds.end())
            continue;
        int score = labelScore(stringField(control, "label"), wanted);
        if (matchURL && score < 3) {
            std::string url = lowered(stringField(control, "url"));
            if (!url.empty() && findText(url, wanted) != std::string::npos)
                score = std::max(score, 2);
        }
        if (score > bestScore) {
            best = &control;
            bestScore = score;
        }
    }
    return best;
}

nlohmann::json action(const nlohmann::json& page, const char* kind, const std::string& target,
                      const std::string& value, const nlohmann::json* control, const std::string& message) {
    nlohmann::json result = {{"snapshotID", page["snapshotID"]},
                             {"kind", kind},
                             {"target", target},
                             {"value", value},
                             {"label", control ? stringField(*control, "label") : std::string()},
                             {"requiresApproval", control && boolField(*control, "sensitive")},
                             {"message", message}};
    if (control && control->contains("url") && (*control)["url"].is_string())
        result["url"] = (*control)["url"];
    return result;
}

nlohmann::json finished(const char* status, const std::string& message) {
    return {{"status", status}, {"message", message}};
}

nlohmann::json next(const nlohmann::json& step) {
    return {{"status", "action"}, {"message", step["message"]}, {"action", step}};
}

std::string inQuotes(const std::string& text) {
    return "“" + text + "”";
}

// The stages of a step whose control is not on screen: scrolling to find it.
constexpr const char* seekingDown = "seek-down";
constexpr const char* seekingUp = "seek-up";

// What the user reads when the page holds nothing the goal names, in the
// words of the goal as the user wrote it.
std::string missing(const Goal& goal, const std::string& written) {
    const std::string target = inQuotes(asWritten(written, goal.target));
    switch (goal.kind) {
    case Goal::Kind::open:
        return "There is no link to " + target + " on this page.";
    case Goal::Kind::click:
        return "There is nothing called " + target + " to click on this page.";
    case Goal::Kind::select:
        return "There is no choice " + target + " with " + inQuotes(asWritten(written, goal.value)) +
               " on this page.";
    default:
        return "There is no field called " + target + " on this page.";
    }
}

// The browser follows no link off the page's site for the agent; a step on
// one would be refused as unverified, which says nothing to the user. None
// when the link stays on the site.
std::optional<std::string> leavesSite(const nlohmann::json& page, const nlohmann::json& control,
                                      bool clicked) {
    if (stringField(control, "kind") != "link" || !control.contains("url") || !control["url"].is_string())
        return std::nullopt;
    const std::string url = stringField(control, "url");
    const std::string pageURL = stringField(page, "url");
    if (clicked ? BrowserAgentAction::clickStaysOnSite(url, pageURL)
                : BrowserAgentAction::sameSite(url, pageURL))
        return std::nullopt;
    const std::string site = BrowserAgentAction::siteOf(url);
    const std::string label = inQuotes(stringField(control, "label"));
    return (site.empty() ? label + " does not lead to a page of this site."
                         : label + " leads to another site, " + site + ".") +
           " Kivo follows links only within this site: open it yourself to go there.";
}

} // namespace

nlohmann::json AgentPlanner::RunState::toJson() const {
    return {{"goal", goal}, {"steps", steps}, {"stage", stage}, {"done", done}, {"leaving", leaving}};
}

AgentPlanner::RunState AgentPlanner::RunState::fromJson(const nlohmann::json& json) {
    RunState state;
    if (!json.is_object())
        return state;
    state.goal = stringField(json, "goal");
    if (json.contains("steps") && json["steps"].is_number_integer())
        state.steps = json["steps"].get<int>();
    state.stage = stringField(json, "stage");
    state.done = stringField(json, "done");
    state.leaving = stringField(json, "leaving");
    return state;
}

bool AgentPlanner::understands(const std::string& goal) {
    return parse(goal).kind != Goal::Kind::none;
}

nlohmann::json AgentPlanner::actionAnswer(const nlohmann::json& page, const char* kind,
                                          const std::string& target, const std::string& value,
                                          const nlohmann::json* control, const std::string& message) {
    return next(action(page, kind, target, value, control, message));
}

nlohmann::json AgentPlanner::finalAnswer(const char* status, const std::string& message) {
    return finished(status, message);
}

nlohmann::json AgentPlanner::step(RunState& state, const nlohmann::json* page,
                                  const nlohmann::json* outcome) {
    const bool seeking = state.stage == seekingDown || state.stage == seekingUp;
    if (outcome) {
        std::string status = stringField(*outcome, "status");
        std::string result = stringField(*outcome, "result");
        if (status == "rejected")
            return finished("blocked", "Stopped: the step was not approved.");
        if (seeking && status != "executed") {
            // A scroll that found the page's end: the other way, then nowhere.
            if (state.stage == seekingUp) {
                const Goal sought = parse(state.goal);
                return finished("blocked", missing(sought, state.goal));
            }
            state.stage = seekingUp;
        } else if (status != "executed") {
            return finished("blocked", result.empty() ? "The page did not take that step." : result);
        } else if (const std::string left = std::exchange(state.leaving, {});
                   !left.empty() && page && stringField(*page, "url") == left) {
            return finished("blocked", "The page stayed where it was; the link did not open.");
        } else if (state.stage != "search" && !seeking) {
            return finished("complete", state.done.empty() ? "Done." : state.done);
        }
    }
    if (++state.steps > maximumSteps)
        return finished("blocked", "This task is taking too many steps; it stopped here.");
    if (!page)
        return finished("blocked", "The page could not be read.");

    Goal goal = parse(state.goal);
    std::string value = asWritten(state.goal, goal.value);
    // The snapshot holds what is on screen: what the goal names may lie
    // further down the page, or further up once its end has been reached.
    auto seek = [&] {
        if (state.stage != seekingUp)
            state.stage = seekingDown;
        return next(action(*page, "scroll", state.stage == seekingUp ? "up" : "down", "", nullptr,
                           "Looking for " + inQuotes(asWritten(state.goal, goal.target)) + "…"));
    };
    auto click = [&](const nlohmann::json& control) {
        if (auto elsewhere = leavesSite(*page, control, true))
            return finished("blocked", *elsewhere);
        state.stage.clear();
        state.done = "Clicked " + inQuotes(stringField(control, "label")) + ".";
        return next(action(*page, "click", stringField(control, "ref"), "", &control,
                           "Clicking " + inQuotes(stringField(control, "label")) + "…"));
    };
    switch (goal.kind) {
    case Goal::Kind::none:
        return finished("blocked",
                        "Without a provider key the assistant can open links, click, type into fields, "
                        "choose options, search and scroll; it cannot do " +
                            inQuotes(state.goal) + ".");
    case Goal::Kind::scroll:
        state.done = "Scrolled " + goal.target + ".";
        return next(action(*page, "scroll", goal.target, "", nullptr, "Scrolling " + goal.target + "…"));
    case Goal::Kind::open: {
        const auto* link = bestControl(*page, goal.target, {"link"}, true);
        if (!link)
            return seek();
        // A script link has no destination to open: it is clicked.
        if (leavesSite(*page, *link, false))
            return click(*link);
        state.stage.clear();
        state.done = "Opened " + inQuotes(stringField(*link, "label")) + ".";
        if (stringField(*link, "url") != stringField(*page, "url"))
            state.leaving = stringField(*page, "url");
        return next(action(*page, "navigate", stringField(*link, "ref"), "", link,
                           "Opening " + inQuotes(stringField(*link, "label")) + "…"));
    }
    case Goal::Kind::click: {
        const auto* control = bestControl(*page, goal.target, {"button", "link", "choice"});
        if (!control) {
            // One on screen that cannot be used is not looked for elsewhere.
            if (!bestControl(*page, goal.target, {"button", "link", "choice"}, false, true))
                return seek();
            return finished("blocked", missing(goal, state.goal));
        }
        return click(*control);
    }
    case Goal::Kind::fill:
    case Goal::Kind::search: {
        if (goal.kind == Goal::Kind::search && state.stage == "search") {
            // The text is in; press the search button when there is one.
            state.stage.clear();
            const auto* button = bestControl(*page, "search", {"button"});
            if (!button)
                button = bestControl(*page, "go", {"button"});
            if (!button)
                return finished("complete", state.done);
            state.done = "Searched for " + inQuotes(value) + ".";
            return next(action(*page, "click", stringField(*button, "ref"), "", button,
                               "Clicking " + inQuotes(stringField(*button, "label")) + "…"));
        }
        const auto* field = bestControl(*page, goal.target, {"field"});
        if (!field && goal.kind == Goal::Kind::search)
            for (const auto& control : (*page)["controls"])
                if (stringField(control, "kind") == "field" && !boolField(control, "disabled")) {
                    field = &control;
                    break;
                }
        if (!field) {
            if (goal.kind == Goal::Kind::fill && !bestControl(*page, goal.target, {"field"}, false, true))
                return seek();
            return finished("blocked", missing(goal, state.goal));
        }
        if (goal.kind == Goal::Kind::fill)
            state.stage.clear();
        std::string label = stringField(*field, "label");
        // A password or card field's text never goes into the run's messages,
        // which the browser shows and keeps in the conversation.
        const std::string shown = boolField(*field, "sensitive") ? "••••••••" : value;
        state.done = "Typed " + inQuotes(shown) + " into " + inQuotes(label) + ".";
        if (goal.kind == Goal::Kind::search)
            state.stage = "search";
        return next(action(*page, "fill", stringField(*field, "ref"), value, field,
                           "Typing " + inQuotes(shown) + " into " + inQuotes(label) + "…"));
    }
    case Goal::Kind::select: {
        const nlohmann::json* choice = bestControl(*page, goal.target, {"choice"});
        std::string option;
        auto findOption = [&](const nlohmann::json& control) {
            if (!control.contains("options") || !control["options"].is_array())
                return false;
            for (const auto& candidate : control["options"])
                if (candidate.is_string() && labelScore(candidate.get<std::string>(), goal.value) >= 2) {
                    option = candidate.get<std::string>();
                    return true;
                }
            return false;
        };
        if (!choice && !bestControl(*page, goal.target, {"choice"}, false, true))
            return seek();
        if (!choice || !findOption(*choice))
            return finished("blocked", missing(goal, state.goal));
        state.stage.clear();
        state.done = "Chose " + inQuotes(option) + " in " + inQuotes(stringField(*choice, "label")) + ".";
        return next(action(*page, "select", stringField(*choice, "ref"), option, choice,
                           "Choosing " + inQuotes(option) + "…"));
    }
    }
    return finished("blocked", "The task could not be planned.");
}

} // namespace orvane::cloud
