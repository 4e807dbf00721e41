/*
 * Judges a locale by trying to load it, and compiles one only when that fails.
 */
#include "support/TestLocale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace orvane::testing {

namespace {

// newlocale gives null when a category cannot be loaded; the thread's current locale stays
// unchanged.
bool usable(const std::string& name) {
    locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (locale)
        freelocale(locale);
    return locale != nullptr;
}

} // namespace

std::optional<std::string> localeForTest(TestEnvironment& env, const std::string& language) {
    const std::string name = language + ".UTF-8";
    if (usable(name))
        return name;
    const auto folder = env.tmp() / "locales";
    std::filesystem::create_directories(folder);
    const std::string command =
        "localedef -i " + language + " -f UTF-8 '" + (folder / name).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    // Must come before the second check, because glibc looks for compiled locales in LOCPATH.
    env.setVariable("LOCPATH", folder.string());
    return usable(name) ? std::optional<std::string>(name) : std::nullopt;
}

} // namespace orvane::testing
