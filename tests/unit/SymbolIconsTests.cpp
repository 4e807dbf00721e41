// Every symbol name the program draws resolves to a bundled icon: a name
// without one leaves a blank control.

#include "models/BrowserTab.h"
#include "models/SidebarAddress.h"
#include "models/SpaceIconOptions.h"
#include "models/SpaceThemeAppearance.h"
#include "models/SymbolIcons.h"
#include "models/TabLoadFailure.h"
#include "services/fixtures/LaunchFixtures.h"
#include "services/pages/FaviconService.h"
#include "services/pages/NavigationService.h"
#include "stores/BrowserStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The macro comes from the build. The tests read sources and resources from this tree at run time,
// so it must still be there when they run.
const fs::path sourceDir{ORVANE_SOURCE_DIR};

// Where each name was found, for the failure message.
using Findings = std::map<std::string, std::string>;

// Suffixes are given without their dot, which is added here: "example.com" ends with "com" in this
// sense, "telecom" does not. A text that is nothing but the suffix, such as ".com", does not count
// either.
bool endsWithAny(const std::string& text, std::initializer_list<const char*> suffixes) {
    for (const char* suffix : suffixes) {
        std::string s = std::string(".") + suffix;
        if (text.size() > s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0)
            return true;
    }
    return false;
}

// Unlike the suffixes, prefixes are compared exactly as given, so the caller writes the dot:
// "window." matches "window.close" but not "windowed".
bool startsWithAny(const std::string& text, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Dotted lower-case literals anywhere in the code are symbol names ("chevron.up",
// "rectangle.split.2x1.fill") unless they are host names, file names, action
// names or the program's own message names ("orvane.post"). In the view layer,
// plain words are symbol names too where a line hands a symbol over: it
// mentions a symbol, calls one of the helpers that take one, or is a row of a
// (title, symbol, group) table.
Findings symbolNamesInSources() {
    // Group 1 is the text between the quotes. An escaped character is taken as a pair, so \"
    // inside a literal does not end it. The pattern itself contains a closing parenthesis followed
    // by a quote, which is why the raw string needs its own delimiter.
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    // At least one dot is required here, while the next pattern makes it optional: "wind" matches
    // the second but not this one.
    const std::regex dotted(R"(^[a-z][a-z0-9]*(\.[a-z0-9]+)+$)");
    const std::regex word(R"(^[a-z][a-z0-9]*(\.[a-z0-9]+)*$)");
    // Matches a row such as {"Title", "star.fill", 3} and captures the middle entry.
    const std::regex tableRow(R"re(\{"[^"]*", "([a-z][a-z0-9.]*)", \d+\})re");
    // "ymbol" without its first letter finds both "symbol" and "Symbol".
    const std::initializer_list<const char*> symbolLines = {"ymbol", "iconButton(", "featureRow(",
                                                            "plainButton(", "styleButton("};
    // emplace leaves an existing key alone, so a name used in several places is reported with the
    // first one found.
    Findings found;
    for (const auto& entry : fs::recursive_directory_iterator(sourceDir / "src")) {
        auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        // A name that occurs in this file and nowhere else is not counted as used.
        if (entry.path().filename() == "SymbolIcons.cpp")
            continue;
        const bool isView = entry.path().string().find("/src/views/") != std::string::npos;
        std::ifstream file(entry.path());
        std::string line;
        int number = 0;
        // Lines are looked at one at a time, so a plain word counts only if its marker stands on
        // the same line. A call wrapped onto the next line is not recognised as handing over that
        // word.
        while (std::getline(file, line)) {
            ++number;
            const std::string where =
                fs::relative(entry.path(), sourceDir).string() + ":" + std::to_string(number);
            bool handsOverSymbol = false;
            for (const char* marker : symbolLines)
                handsOverSymbol = handsOverSymbol || line.find(marker) != std::string::npos;
            for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
                std::string text = (*it)[1];
                // "chevron.up" passes; "example.com" falls to the suffixes and "orvane.post" to
                // the prefixes. A new family of dotted strings that are not symbols has to be
                // added to one of these lists, or the test will ask for icons for them.
                bool isDottedSymbol =
                    std::regex_match(text, dotted) &&
                    !endsWithAny(text, {"com", "net", "org", "ru", "tv", "io", "ai", "ms", "test", "json",
                                        "pdf", "gz", "tar", "html", "sqlite", "plist"}) &&
                    !startsWithAny(text, {"app.", "win.", "row.", "history.", "share.", "window.", "browser.",
                                          "org.", "www.", "space.", "download.", "response.", "orvane.",
                                          "location.", "document.", "clipboard.", "text."});
                // "camera" has no dot, so it is taken only from a view file and a line with a
                // marker.
                if (isDottedSymbol || (isView && handsOverSymbol && std::regex_match(text, word)))
                    found.emplace(text, where);
            }
            // Table rows need no marker on their line, so they get a pass of their own.
            if (isView)
                for (std::sregex_iterator it(line.begin(), line.end(), tableRow), end; it != end; ++it)
                    found.emplace((*it)[1], where);
        }
    }
    return found;
}

// Names the models and stores produce from their own tables.
Findings symbolNamesFromModels() {
    Findings found;
    for (const auto& name : BrowserStore::spaceSymbols())
        found.emplace(name, "BrowserStore::spaceSymbols");
    const auto iconOptions = SpaceIconOptions::make();
    // Goes over pointers so that neither table is copied; iconOptions is a local so that they stay
    // valid during the loop.
    for (const auto* table : {&iconOptions.symbols, &iconOptions.icons})
        for (const auto& option : *table)
            found.emplace(option.symbolName, "SpaceIconOptions " + option.title);
    for (auto appearance : allSpaceThemeAppearances)
        found.emplace(symbolName(appearance), "symbolName(SpaceThemeAppearance)");
    // The kinds are listed by hand: a new one must be added here, or its symbol goes unchecked.
    for (auto kind : {TabLoadFailure::Kind::offline, TabLoadFailure::Kind::dnsFailure,
                      TabLoadFailure::Kind::connectionFailure, TabLoadFailure::Kind::processTerminated,
                      TabLoadFailure::Kind::generic}) {
        TabLoadFailure failure;
        failure.kind = kind;
        found.emplace(failure.symbolName(), "TabLoadFailure::symbolName");
    }
    // A spread of hosts, one of them local with a port. The missing address is asked for
    // separately below.
    for (const char* address : {"https://github.com/", "https://www.google.com/", "https://apple.com/",
                                "http://localhost:8080/", "https://example.org/"})
        found.emplace(FaviconService::placeholderSymbol(Url::parse(address)),
                      "FaviconService::placeholderSymbol");
    found.emplace(FaviconService::placeholderSymbol(std::nullopt), "FaviconService::placeholderSymbol");
    // Three addresses with the developer flag off and on give six combinations.
    for (const char* address : {"https://example.org/", "http://example.org/", "file:///tmp/page.html"})
        for (bool developer : {false, true})
            found.emplace(SidebarAddress::siteInfoSymbol(*Url::parse(address), developer, std::nullopt),
                          "SidebarAddress::siteInfoSymbol");
    for (const auto& provider : NavigationService::searchProviders())
        found.emplace(provider.symbolName(), "search provider " + provider.name());
    // The symbol a tab starts with before anything sets another.
    found.emplace(BrowserTab::Fields{}.faviconSymbol, "BrowserTab::Fields");
    std::vector<BrowserWindowState> fixtures{
        LaunchFixtures::testingBotFixtureState(true), LaunchFixtures::crossSpaceDuplicateURLFixtureState(),
        LaunchFixtures::splitViewSpacesFixtureState(), LaunchFixtures::inactiveFavoritesFixtureState(),
        LaunchFixtures::websiteAppearanceFixtureState()};
    // With these three, the five states above become eight.
    for (const char* agent :
         {"ask-agent-navigation", "ask-agent-normalized-navigation", "ask-agent-selection"})
        fixtures.push_back(LaunchFixtures::assistantAgentFixtureState(agent));
    for (const auto& state : fixtures) {
        // A Space with an emoji is skipped, so its symbolName is not required to have an icon.
        for (const auto& space : state.spaces)
            if (!space.iconEmoji())
                found.emplace(space.symbolName, "launch fixture Space " + space.name);
        for (const auto& tab : state.tabs)
            found.emplace(tab.faviconSymbol, "launch fixture tab " + tab.title);
    }
    return found;
}

TEST(SymbolIcons, EverySymbolNameTheProgramUsesHasABundledIcon) {
    // The names from the sources go in first. One that the models produce too keeps its file and
    // line, which is the more useful place to report.
    Findings names = symbolNamesInSources();
    for (auto& [name, where] : symbolNamesFromModels())
        names.emplace(name, where);
    // The scan must see the controls that used to be blank.
    for (const char* known :
         {"arrow.down.left.and.arrow.up.right", "chevron.up", "chevron.down", "xmark.circle.fill", "camera",
          "slider.horizontal.3", "rectangle.split.2x1.fill", "hand.raised.fill", "wind",
          "clock.arrow.circlepath"})
        EXPECT_TRUE(names.contains(known)) << known << " was not found in the code";
    // EXPECT does not stop the loop, so one run lists all the names without an icon.
    for (const auto& [name, where] : names) {
        auto icon = SymbolIcons::iconName(name);
        EXPECT_TRUE(icon) << "\"" << name << "\" (" << where << ") has no icon";
    }
}

TEST(SymbolIcons, EveryIconOfTheTableIsBundled) {
    // Being in the icons folder is not enough: an icon must also be named in the resource manifest
    // to be compiled in, so both are checked.
    std::ifstream manifest(sourceDir / "resources/orvane.gresource.xml");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. If the manifest cannot be opened the text is empty, and every icon is reported
    // as not compiled in.
    std::string text((std::istreambuf_iterator<char>(manifest)), std::istreambuf_iterator<char>());
    for (const auto& [symbol, icon] : SymbolIcons::table()) {
        EXPECT_TRUE(fs::exists(sourceDir / "resources/icons" / (icon + ".svg"))) << symbol << " -> " << icon;
        // The entry is compared as exact text, so an attribute on the file element or another path
        // form would count as missing.
        EXPECT_NE(text.find("<file>icons/" + icon + ".svg</file>"), std::string::npos)
            << icon << " not compiled in";
    }
}

} // namespace
} // namespace orvane
