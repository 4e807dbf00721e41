#include "AgentPlanner.h"

#include <glib.h>

#include <algorithm>
#include <regex>
#include <set>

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

Goal parse(const std::string& text) {
    std::string goal = normalized(text);
    while (!goal.empty() && (goal.back() == '.' || goal.back() == '!'))
        goal.pop_back();
    if (goal.rfind("please ", 0) == 0)
        goal = goal.substr(7);
    static const std::regex scroll("^scroll(?: the page)?(?: (up|down))?(?: the page)?$");
    static const std::regex search(
        "^(?:search|look up)(?: for)? (.+?)(?: on (?:this|the) (?:page|site)| here)?$");
    static const std::regex fill(
        "^(?:type|enter|write|put) (.+?) (?:into|in) (?:the )?(.+?)(?: field| box)?$");
    static const std::regex fillWith("^fill(?: in)? (?:the )?(.+?)(?: field| box)? with (.+)$");
    static const std::regex select(
        "^(?:select|choose|pick) (.+?) (?:in|from) (?:the )?(.+?)(?: menu| list)?$");
    static const std::regex click("^(?:click|press|tap|push|hit)(?: on)? (?:the )?(.+?)(?: button| link)?$");
    static const std::regex open("^(?:open|go to|navigate to|visit|follow)(?: the)? (.+?)(?: link| page)?$");
    std::smatch match;
    if (std::regex_match(goal, match, scroll))
        return {Goal::Kind::scroll, match[1].matched ? match[1].str() : "down", ""};
    if (std::regex_match(goal, match, search))
        return {Goal::Kind::search, "search", match[1].str()};
    if (std::regex_match(goal, match, fill))
        return {Goal::Kind::fill, match[2].str(), match[1].str()};
    if (std::regex_match(goal, match, fillWith))
        return {Goal::Kind::fill, match[1].str(), match[2].str()};
    if (std::regex_match(goal, match, select))
        return {Goal::Kind::select, match[2].str(), match[1].str()};
    if (std::regex_match(goal, match, click))
        return {Goal::Kind::click, match[1].str(), ""};
    if (std::regex_match(goal, match, open))
        return {Goal::Kind::open, match[1].str(), ""};
    return {};
}

// The value the user wrote, with its own capitals, found again in the goal.
std::string asWritten(const std::string& goal, const std::string& value) {
    std::string plain;
    for (char c : goal)
        if (c != '"')
            plain += c;
    auto at = lowered(plain).find(value);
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
    if (have.find(wanted) != std::string::npos)
        return 2;
    if (have.size() >= 3 && wanted.find(have) != std::string::npos)
        return 1;
    return 0;
}

const nlohmann::json* bestControl(const nlohmann::json& page, const std::string& wanted,
                                  std::initializer_list<const char*> kinds, bool matchURL = false) {
    const nlohmann::json* best = nullptr;
    int bestScore = 0;
    for (const auto& control : page["controls"]) {
        if (boolField(control, "disabled"))
            continue;
        std::string kind = stringField(control, "kind");
        if (std::find_if(kinds.begin(), kinds.end(), [&](const char* k) { return kind == k; }) == kinds.end())
            continue;
        int score = labelScore(stringField(control, "label"), wanted);
        if (matchURL && score < 3) {
            std::string url = lowered(stringField(control, "url"));
            if (!url.empty() && url.find(wanted) != std::string::npos)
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

} // namespace

nlohmann::json AgentPlanner::RunState::toJson() const {
    return {{"goal", goal}, {"steps", steps}, {"stage", stage}, {"done", done}};
}

AgentPlanner::RunState AgentPlanner::RunState::fromJson(const nlohmann::json& json) {
    RunState state;
    state.goal = json.value("goal", "");
    state.steps = json.value("steps", 0);
    state.stage = json.value("stage", "");
    state.done = json.value("done", "");
    return state;
}

bool AgentPlanner::understands(const std::string& goal) {
    return parse(goal).kind != Goal::Kind::none;
}

std::optional<std::string> AgentPlanner::pageError(const nlohmann::json& page) {
    if (!page.is_object() || !page.contains("snapshotID") || !page["snapshotID"].is_string() ||
        !page.contains("url") || !page["url"].is_string() || !page.contains("text") ||
        !page["text"].is_string() || !page.contains("controls") || !page["controls"].is_array())
        return "The page needs \"snapshotID\", \"url\", \"text\" and \"controls\".";
    for (const auto& control : page["controls"]) {
        static const std::set<std::string> kinds = {"link", "button", "choice", "field"};
        if (!control.is_object() || !control.contains("ref") || !control["ref"].is_string() ||
            !control.contains("label") || !control["label"].is_string() || !control.contains("disabled") ||
            !control["disabled"].is_boolean() || !control.contains("kind") || !control["kind"].is_string() ||
            !kinds.count(control["kind"].get<std::string>()))
            return "Each control needs \"ref\", \"kind\", \"label\" and \"disabled\".";
    }
    return std::nullopt;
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
    if (outcome) {
        std::string status = stringField(*outcome, "status");
        std::string result = stringField(*outcome, "result");
        if (status == "rejected")
            return finished("blocked", "Stopped: the step was not approved.");
        if (status != "executed")
            return finished("blocked", result.empty() ? "The page did not take that step." : result);
        if (state.stage != "search")
            return finished("complete", state.done.empty() ? "Done." : state.done);
    }
    if (++state.steps > maximumSteps)
        return finished("blocked", "This task is taking too many steps; it stopped here.");
    if (!page)
        return finished("blocked", "The page could not be read.");

    Goal goal = parse(state.goal);
    std::string value = asWritten(state.goal, goal.value);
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
            return finished("blocked", "There is no link to " + inQuotes(goal.target) + " on this page.");
        state.done = "Opened " + inQuotes(stringField(*link, "label")) + ".";
        return next(action(*page, "navigate", stringField(*link, "ref"), "", link,
                           "Opening " + inQuotes(stringField(*link, "label")) + "…"));
    }
    case Goal::Kind::click: {
        const auto* control = bestControl(*page, goal.target, {"button", "link", "choice"});
        if (!control)
            return finished("blocked",
                            "There is nothing called " + inQuotes(goal.target) + " to click on this page.");
        state.done = "Clicked " + inQuotes(stringField(*control, "label")) + ".";
        return next(action(*page, "click", stringField(*control, "ref"), "", control,
                           "Clicking " + inQuotes(stringField(*control, "label")) + "…"));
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
        if (!field)
            return finished("blocked",
                            "There is no field called " + inQuotes(goal.target) + " on this page.");
        std::string label = stringField(*field, "label");
        state.done = "Typed " + inQuotes(value) + " into " + inQuotes(label) + ".";
        if (goal.kind == Goal::Kind::search)
            state.stage = "search";
        return next(action(*page, "fill", stringField(*field, "ref"), value, field,
                           "Typing " + inQuotes(value) + " into " + inQuotes(label) + "…"));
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
        if (!choice || !findOption(*choice))
            return finished("blocked", "There is no choice " + inQuotes(goal.target) + " with " +
                                           inQuotes(value) + " on this page.");
        state.done = "Chose " + inQuotes(option) + " in " + inQuotes(stringField(*choice, "label")) + ".";
        return next(action(*page, "select", stringField(*choice, "ref"), option, choice,
                           "Choosing " + inQuotes(option) + "…"));
    }
    }
    return finished("blocked", "The task could not be planned.");
}

} // namespace orvane::cloud
