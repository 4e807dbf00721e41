/*
 * Turns path text into calls on a VectorPath with a parser that works from left to right. parse()
 * picks a command letter, or repeats the last one when none follows, and run() reads its operands
 * and draws. The readers share position_, while current_ and subpathStart_ carry the pen from one
 * command to the next. A failed read ends only the running command; parse() ends the path when a
 * round leaves position_ where it began.
 */
#include "models/SVGPathData.h"

#include "platform/UnicodeText.h"

#include <charconv>
#include <optional>
#include <vector>

namespace orvane {
namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : characters_(UnicodeText::characters(text)) {}

    VectorPath parse();

private:
    bool isAtEnd() const { return position_ >= characters_.size(); }
    const std::string* peek() const { return isAtEnd() ? nullptr : &characters_[position_]; }
    bool peekIs(std::string_view character) const {
        return !isAtEnd() && characters_[position_] == character;
    }
    static bool isSeparator(const std::string& character) {
        return character == "," || UnicodeText::isWhitespaceCharacter(character);
    }
    void skipSeparators() {
        while (!isAtEnd() && isSeparator(characters_[position_]))
            ++position_;
    }
    // Looks past separators without moving position_. At the end of the text it is false, so the
    // loops in run() try one more read, which fails and ends them.
    bool nextTokenIsCommand() const {
        std::size_t at = position_;
        while (at < characters_.size() && isSeparator(characters_[at]))
            ++at;
        return at < characters_.size() && SVGPathData::isCommand(characters_[at]);
    }
    // Sets hasDigits but does not clear it, so digits before and after the point count together:
    // "5." and ".5" are numbers, "." is not.
    void skipDigits(bool& hasDigits) {
        while (!isAtEnd() && UnicodeText::isNumericCharacter(characters_[position_])) {
            ++position_;
            hasDigits = true;
        }
    }
    std::optional<double> readNumber();
    std::optional<PathPoint> readPoint(std::optional<PathPoint> origin);
    std::optional<int> readArcFlag();
    std::optional<PathPoint> readArcEndpoint(std::optional<PathPoint> origin);
    // Runs one command; reads that fail end it, keeping what it added.
    void run(char command);

    std::vector<std::string> characters_;
    std::size_t position_ = 0;
    VectorPath path_;
    PathPoint current_;
    PathPoint subpathStart_;
};

// Takes the longest run that still reads as one number, so separators are optional: "10-5" gives
// 10 and then -5, and "1.5.5" gives 1.5 and then .5.
std::optional<double> Parser::readNumber() {
    skipSeparators();
    const std::size_t start = position_;
    if (peekIs("-") || peekIs("+"))
        ++position_;
    bool hasDigits = false;
    skipDigits(hasDigits);
    if (peekIs(".")) {
        ++position_;
        skipDigits(hasDigits);
    }
    if (peekIs("e") || peekIs("E")) {
        // An "e" without digits after it is given back, so "3e" reads as 3 and leaves the "e" for
        // the next read.
        const std::size_t beforeExponent = position_;
        ++position_;
        if (peekIs("-") || peekIs("+"))
            ++position_;
        bool exponentDigits = false;
        skipDigits(exponentDigits);
        if (!exponentDigits)
            position_ = beforeExponent;
    }
    if (!hasDigits) {
        position_ = start;
        return std::nullopt;
    }
    std::string token;
    for (std::size_t i = start; i < position_; ++i)
        token += characters_[i];
    // from_chars takes no leading "+" and ignores the locale.
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

std::optional<PathPoint> Parser::readPoint(std::optional<PathPoint> origin) {
    const auto x = readNumber();
    if (!x)
        return std::nullopt;
    const auto y = readNumber();
    if (!y)
        return std::nullopt;
    PathPoint point{*x, *y};
    // Relative points count from origin, absolute ones have none: "l 5 -3" from (10, 10) ends at
    // (15, 7).
    if (origin) {
        point.x += origin->x;
        point.y += origin->y;
    }
    return point;
}

// Reads a single character, as flags may touch what follows: "0110" gives the flags 0 and 1 and
// leaves 10 for the x, where readNumber() would swallow all four digits.
std::optional<int> Parser::readArcFlag() {
    skipSeparators();
    if (peekIs("0") || peekIs("1")) {
        const int flag = characters_[position_] == "1" ? 1 : 0;
        ++position_;
        return flag;
    }
    return std::nullopt;
}

std::optional<PathPoint> Parser::readArcEndpoint(std::optional<PathPoint> origin) {
    const std::size_t start = position_;
    // Radii, rotation and flags must be there, though a line ignores them.
    const bool hasShape = readNumber() && readNumber() && readNumber() && readArcFlag() && readArcFlag();
    const auto end = hasShape ? readPoint(origin) : std::nullopt;
    // All or nothing: an incomplete arc puts its numbers back, the next round in parse() fails at
    // the same place, and the path ends there.
    if (!end)
        position_ = start;
    return end;
}

void Parser::run(char command) {
    const bool relative = command >= 'a' && command <= 'z';
    // Asked anew for each point of a line, so it follows current_: from (0, 0), "m 1 1 2 2" moves
    // to (1, 1) and draws a line to (3, 3).
    auto origin = [&]() -> std::optional<PathPoint> {
        if (relative)
            return current_;
        return std::nullopt;
    };
    switch (command) {
    case 'M':
    case 'm': {
        const auto point = readPoint(origin());
        if (!point)
            return;
        path_.moveTo(*point);
        current_ = subpathStart_ = *point;
        while (!nextTokenIsCommand()) {
            const auto next = readPoint(origin());
            if (!next)
                return;
            path_.lineTo(*next);
            current_ = *next;
        }
        return;
    }
    case 'L':
    case 'l':
        while (const auto point = readPoint(origin())) {
            path_.lineTo(*point);
            current_ = *point;
            if (nextTokenIsCommand())
                return;
        }
        return;
    case 'H':
    case 'h':
    case 'V':
    case 'v': {
        const bool horizontal = command == 'H' || command == 'h';
        while (const auto value = readNumber()) {
            PathPoint point = current_;
            double& moved = horizontal ? point.x : point.y;
            moved = relative ? moved + *value : *value;
            path_.lineTo(point);
            current_ = point;
            if (nextTokenIsCommand())
                return;
        }
        return;
    }
    case 'C':
    case 'c':
        while (true) {
            // One origin serves all three points: from (10, 10), "c 1 0 2 1 3 3" has controls (11,
            // 10) and (12, 11) and ends at (13, 13).
            const auto start = origin();
            const auto control1 = readPoint(start);
            if (!control1)
                return;
            const auto control2 = readPoint(start);
            if (!control2)
                return;
            const auto end = readPoint(start);
            if (!end)
                return;
            path_.curveTo(*end, *control1, *control2);
            current_ = *end;
            if (nextTokenIsCommand())
                return;
        }
    case 'A':
    case 'a':
        while (const auto end = readArcEndpoint(origin())) {
            path_.lineTo(*end);
            current_ = *end;
            if (nextTokenIsCommand())
                return;
        }
        return;
    case 'Z':
    case 'z':
        path_.close();
        // The pen returns to the subpath's start, from which a relative command after the close
        // then counts.
        current_ = subpathStart_;
        return;
    default:
        return;
    }
}

VectorPath Parser::parse() {
    std::optional<char> lastCommand;
    while (!isAtEnd()) {
        skipSeparators();
        if (isAtEnd())
            break;
        // Taken after the separators so that skipping them does not count as progress. In "L 1 2
        // x" the first round stops at x; the second repeats L there, reads nothing and ends the
        // path.
        const std::size_t iterationStart = position_;
        if (SVGPathData::isCommand(*peek())) {
            lastCommand = (*peek())[0];
            ++position_;
        } else if (!lastCommand || *lastCommand == 'Z' || *lastCommand == 'z') {
            // A close takes no numbers, so numbers after it end the path
            // rather than closing again.
            break;
        }
        run(*lastCommand);
        // Nothing read: an unreadable token ends the path.
        if (position_ == iterationStart)
            break;
    }
    return std::move(path_);
}

} // namespace

bool SVGPathData::isCommand(std::string_view character) {
    // Characters longer than one byte are no commands. Letters not listed, such as S or Q, end the
    // path as unreadable tokens.
    if (character.size() != 1)
        return false;
    switch (character[0]) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'H':
    case 'h':
    case 'V':
    case 'v':
    case 'C':
    case 'c':
    case 'A':
    case 'a':
    case 'Z':
    case 'z':
        return true;
    default:
        return false;
    }
}

VectorPath SVGPathData::canvasPath() const {
    return Parser(text_).parse();
}

} // namespace orvane
