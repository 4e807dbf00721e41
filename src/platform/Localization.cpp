#include "platform/Localization.h"

#include <libintl.h>

#include <clocale>

namespace orvane {

void initializeLocalization() {
    std::setlocale(LC_ALL, "");
    bindtextdomain("orvane", "/usr/share/locale");
    bind_textdomain_codeset("orvane", "UTF-8");
}

std::string tr(const char* english) {
    return dgettext("orvane", english);
}

std::string formatText(std::string_view text, std::initializer_list<TextArgument> arguments) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('{', at);
        if (open == std::string_view::npos)
            break;
        const auto close = text.find('}', open + 1);
        if (close == std::string_view::npos)
            break;
        result.append(text.substr(at, open - at));
        const auto name = text.substr(open + 1, close - open - 1);
        const TextArgument* match = nullptr;
        for (const auto& argument : arguments)
            if (argument.first == name)
                match = &argument;
        if (match) {
            result.append(match->second);
            at = close + 1;
        } else {
            // Not a placeholder of ours: keep the brace and read on after it.
            result.push_back('{');
            at = open + 1;
        }
    }
    result.append(text.substr(at));
    return result;
}

} // namespace orvane
