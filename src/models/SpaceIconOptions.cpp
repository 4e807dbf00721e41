/*
 * Builds the icon picker's choices from three constant tables and searches them. make turns the
 * rows into option lists and passes each title through tr at that moment, so the lists must be
 * built again to follow a change of language. table picks one list by mode, and filtered searches
 * that list alone. Nothing sorts the options, so the order of the rows is the order callers get.
 */
#include "models/SpaceIconOptions.h"

#include "platform/Localization.h"
#include "platform/UnicodeText.h"

#include <utility>

namespace orvane {

namespace {

using Row = std::pair<const char*, const char*>;

// Each row holds a symbol name and an English title. The symbol name becomes the option's id, so
// it must stay unique within its table, and the title is the key given to tr, so rewording it also
// affects its translations.
const Row symbolRows[] = {
    {"sparkle", "Sparkle"},
    {"sparkles", "Sparkles"},
    {"circle.grid.2x2", "Grid"},
    {"square.grid.2x2", "Squares"},
    {"circle", "Circle"},
    {"square", "Square"},
    {"triangle", "Triangle"},
    {"diamond", "Diamond"},
    {"star", "Star"},
    {"star.fill", "Filled Star"},
    {"moon.stars", "Night"},
    {"moon", "Moon"},
    {"sun.max", "Day"},
    {"cloud", "Cloud"},
    {"cloud.sun", "Weather"},
    {"bolt", "Fast"},
    {"leaf", "Leaf"},
    {"tree", "Tree"},
    {"flame", "Focus"},
    {"drop", "Drop"},
    {"heart", "Heart"},
    {"flag", "Flag"},
    {"bookmark", "Bookmark"},
    {"tag", "Tag"},
    {"pin", "Pin"},
    {"location", "Location"},
    {"shield", "Shield"},
    {"lock", "Lock"},
    {"key", "Key"},
    {"circle.hexagongrid", "Network"},
    {"wand.and.stars", "Magic"},
    {"lightbulb", "Idea"},
    {"scope", "Scope"},
    {"target", "Target"},
    {"checkmark.circle", "Check"},
    {"plus.circle", "Plus"},
    {"minus.circle", "Minus"},
    {"xmark.circle", "Close"},
};

// "lock" stands here as "Private" and in symbolRows as "Lock", so a symbol name alone does not
// tell which table an option came from.
const Row iconRows[] = {
    {"house", "Home"},
    {"building.2", "Office"},
    {"briefcase", "Work"},
    {"laptopcomputer", "Laptop"},
    {"desktopcomputer", "Desktop"},
    {"graduationcap", "Study"},
    {"paintpalette", "Creative"},
    {"terminal", "Code"},
    {"keyboard", "Keyboard"},
    {"book.closed", "Reading"},
    {"pencil", "Writing"},
    {"calendar", "Calendar"},
    {"clock", "Clock"},
    {"alarm", "Alarm"},
    {"envelope", "Mail"},
    {"message", "Messages"},
    {"phone", "Phone"},
    {"music.note", "Music"},
    {"headphones", "Audio"},
    {"film", "Video"},
    {"cart", "Shopping"},
    {"bag", "Bag"},
    {"creditcard", "Banking"},
    {"dollarsign.circle", "Money"},
    {"chart.bar", "Charts"},
    {"chart.pie", "Analytics"},
    {"airplane", "Travel"},
    {"car", "Car"},
    {"bicycle", "Bike"},
    {"figure.walk", "Walking"},
    {"fork.knife", "Food"},
    {"cup.and.saucer", "Coffee"},
    {"gift", "Gift"},
    {"shippingbox", "Package"},
    {"camera", "Photos"},
    {"photo", "Gallery"},
    {"lock", "Private"},
    {"hammer", "Build"},
    {"wrench.and.screwdriver", "Tools"},
    {"gearshape", "Settings"},
    {"gamecontroller", "Games"},
    {"folder", "Folder"},
    {"doc.text", "Documents"},
    {"tray", "Inbox"},
    {"paperplane", "Send"},
    {"globe", "Web"},
    {"person", "Person"},
    {"person.2", "People"},
    {"link", "Link"},
    {"eye", "Watch"},
};

const Row emojiRows[] = {
    {"\U0001F600", "Smile"},    {"\U0001F604", "Happy"},        {"\U0001F60E", "Cool"},
    {"\U0001F913", "Study"},    {"\U0001F973", "Celebrate"},    {"\U0001F92B", "Quiet"},
    {"\U0001F9E0", "Thinking"}, {"\U0001F440", "Watch"},        {"\U0001F4BC", "Work"},
    {"\U0001F3E0", "Home"},     {"\U0001F3E6", "Banking"},      {"\U0001F6D2", "Shopping"},
    {"\U0001F393", "School"},   {"\U0001F3A8", "Creative"},     {"\U0001F4DA", "Reading"},
    {"\U0001F9EA", "Research"}, {"\U0001F4BB", "Computer"},     {"\u2328\uFE0F", "Keyboard"},
    {"\U0001F4F1", "Phone"},    {"\U0001F4F7", "Camera"},       {"\U0001F3B5", "Music"},
    {"\U0001F3AE", "Games"},    {"\u2708\uFE0F", "Travel"},     {"\U0001F697", "Car"},
    {"\u2615\uFE0F", "Coffee"}, {"\U0001F37D\uFE0F", "Food"},   {"\U0001F3CB\uFE0F", "Fitness"},
    {"\U0001F9D8", "Calm"},     {"\U0001F331", "Growth"},       {"\U0001F525", "Focus"},
    {"\u26A1\uFE0F", "Fast"},   {"\U0001F319", "Night"},        {"\u2600\uFE0F", "Day"},
    {"\u2B50\uFE0F", "Star"},   {"\U0001F48E", "Diamond"},      {"\u2764\uFE0F", "Heart"},
    {"\U0001F512", "Private"},  {"\U0001F511", "Key"},          {"\U0001F9F0", "Tools"},
    {"\U0001F4E6", "Package"},  {"\U0001F4C8", "Growth Chart"}, {"\U0001F4B8", "Money"},
    {"\U0001F9FE", "Receipts"}, {"\U0001F4DD", "Notes"},        {"\u2705", "Done"},
    {"\U0001F680", "Launch"},   {"\U0001F9ED", "Navigate"},     {"\U0001F30D", "World"},
};

// N is deduced from the array, so rows can be added or removed without a count to update.
template <std::size_t N> std::vector<SpaceIconOption> symbolTable(const Row (&rows)[N]) {
    std::vector<SpaceIconOption> options;
    for (const auto& [symbol, title] : rows)
        options.push_back({symbol, tr(title)});
    return options;
}

} // namespace

SpaceIconOptions SpaceIconOptions::make() {
    SpaceIconOptions options;
    options.symbols = symbolTable(symbolRows);
    options.icons = symbolTable(iconRows);
    // Emoji rows do not go through symbolTable because their names need the "emoji:" prefix, which
    // SpaceIconOption::emoji looks for later.
    for (const auto& [emoji, title] : emojiRows)
        options.emojis.push_back(SpaceIconOption::fromEmoji(emoji, tr(title)));
    return options;
}

// The reference points into this object, so it must not be used after the object is gone. A value
// outside the enum gets the emojis.
const std::vector<SpaceIconOption>& SpaceIconOptions::table(SpaceIconPickerMode mode) const {
    switch (mode) {
    case SpaceIconPickerMode::symbols:
        return symbols;
    case SpaceIconPickerMode::icons:
        return icons;
    case SpaceIconPickerMode::emojis:
        break;
    }
    return emojis;
}

// Returns copies in table order, so the result does not depend on this object's lifetime. In icons
// mode the query " lock " keeps "Clock", and also "Private" through its symbol name.
std::vector<SpaceIconOption> SpaceIconOptions::filtered(SpaceIconPickerMode mode,
                                                        const std::string& query) const {
    const auto& options = table(mode);
    // Trimming comes before the empty test, so a query of spaces alone shows the whole table
    // instead of being searched for.
    const std::string trimmed = UnicodeText::trimmingWhitespaceAndNewlines(query);
    if (trimmed.empty())
        return options;
    std::vector<SpaceIconOption> kept;
    for (const auto& option : options)
        if (UnicodeText::containsIgnoringCase(option.title, trimmed) ||
            UnicodeText::containsIgnoringCase(option.symbolName, trimmed))
            kept.push_back(option);
    return kept;
}

} // namespace orvane
