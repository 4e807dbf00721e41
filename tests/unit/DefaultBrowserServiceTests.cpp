#include "services/desktop/DefaultBrowserService.h"

#include "support/FreshProcess.h"
#include "support/TestEnvironment.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace orvane;
using orvane::testing::inFreshProcess;
using orvane::testing::readFile;
using orvane::testing::TestEnvironment;
using orvane::testing::writeFile;

namespace {

// GLib reads the XDG folders once per process, so each test runs in a
// process of its own, and each case in a child of it that sets its folders
// before its first GIO call.
int inChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

std::string desktopEntry() {
    // The installed file, as scripts/install-local writes it.
    std::string entry =
        readFile(std::filesystem::path(ORVANE_SOURCE_DIR) / "resources/app.orvane.Orvane.desktop.in");
    auto at = entry.find("@ORVANE_EXEC@");
    return entry.replace(at, 13, "/bin/true");
}

// The icon name an entry's Icon line gives.
std::string namedIcon(const std::string& entry) {
    const auto at = entry.find("\nIcon=");
    if (at == std::string::npos)
        return {};
    const auto start = at + 6;
    return entry.substr(start, entry.find('\n', start) - start);
}

void isolate(TestEnvironment& env) {
    // No system-wide defaults either.
    env.setVariable("XDG_DATA_DIRS", (env.root() / "system-data").string());
    env.setVariable("XDG_CONFIG_DIRS", (env.root() / "system-config").string());
}

} // namespace

TEST(DefaultBrowserService, StatusReadsTheHttpAndHttpsHandlersOfMimeapps) {
    if (!inFreshProcess())
        return;
    struct Case {
        const char* name;
        const char* installedAs; // our desktop file's name, or none
        const char* defaultsSection;
        bool expected;
    } cases[] = {
        // Without a default GIO falls back to any registered handler, so this
        // program counts only when it is installed.
        {"not installed, no default", nullptr, "", false},
        {"this program", "app.orvane.Orvane.desktop",
         "x-scheme-handler/http=app.orvane.Orvane.desktop\nx-scheme-handler/"
         "https=app.orvane.Orvane.desktop\n",
         true},
        {"only http", "app.orvane.Orvane.desktop", "x-scheme-handler/http=app.orvane.Orvane.desktop\n",
         false},
        {"only https", "app.orvane.Orvane.desktop",
         "x-scheme-handler/http=other-browser.desktop\nx-scheme-handler/https=app.orvane.Orvane.desktop\n",
         false},
        {"another browser", "app.orvane.Orvane.desktop", "x-scheme-handler/https=other-browser.desktop\n",
         false},
        {"identifier in other letter case", "App.Orvane.ORVANE.desktop",
         "x-scheme-handler/http=App.Orvane.ORVANE.desktop\nx-scheme-handler/"
         "https=App.Orvane.ORVANE.desktop\n",
         true},
    };
    for (const auto& c : cases) {
        TestEnvironment env;
        isolate(env);
        if (c.installedAs)
            writeFile(env.dataHome() / "applications" / c.installedAs, desktopEntry());
        writeFile(env.dataHome() / "applications/other-browser.desktop",
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %U\n"
                  "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        writeFile(env.configHome() / "mimeapps.list",
                  std::string("[Default Applications]\n") + c.defaultsSection);
        int status =
            inChild([&] { return DefaultBrowserService("app.orvane.Orvane").isDefaultBrowser() ? 1 : 0; });
        EXPECT_EQ(status, c.expected ? 1 : 0) << c.name;
    }
}

TEST(DefaultBrowserService, RequestSetsBothSchemesAndRefreshes) {
    if (!inFreshProcess())
        return;
    TestEnvironment env;
    isolate(env);
    writeFile(env.dataHome() / "applications/app.orvane.Orvane.desktop", desktopEntry());
    writeFile(env.dataHome() / "applications/other-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %U\n"
              "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    writeFile(env.configHome() / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=other-browser.desktop\n"
              "x-scheme-handler/https=other-browser.desktop\n");
    int status = inChild([] {
        DefaultBrowserService service("app.orvane.Orvane");
        if (service.isDefaultBrowser())
            return 2;
        int changes = 0;
        service.signalChanged().connect([&] { ++changes; });
        service.requestDefaultBrowserRole();
        return service.isDefaultBrowser() && changes == 1 ? 1 : 3;
    });
    EXPECT_EQ(status, 1);
    auto mimeapps = readFile(env.configHome() / "mimeapps.list");
    EXPECT_NE(mimeapps.find("x-scheme-handler/http=app.orvane.Orvane.desktop"), std::string::npos)
        << mimeapps;
    EXPECT_NE(mimeapps.find("x-scheme-handler/https=app.orvane.Orvane.desktop"), std::string::npos)
        << mimeapps;
}

// Without an installed entry the request installs the program's own, as
// scripts/install-local would, and then becomes the default; where it cannot
// install one it says why.
TEST(DefaultBrowserService, RequestWithoutAnInstalledDesktopFileInstallsIt) {
    if (!inFreshProcess())
        return;
    TestEnvironment env;
    isolate(env);
    int status = inChild([] {
        DefaultBrowserService service("app.orvane.Orvane");
        auto loop = Glib::MainLoop::create();
        service.requestDefaultBrowserRole([&] { loop->quit(); });
        if (service.isRequesting())
            loop->run();
        return service.isDefaultBrowser() && !service.requestProblem() ? 1 : 0;
    });
    EXPECT_EQ(status, 1);
    const auto entry = readFile(env.dataHome() / "applications/app.orvane.Orvane.desktop");
    EXPECT_NE(entry.find("Exec=/"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("@ORVANE_EXEC@"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/orvane;"),
              std::string::npos);
    // A file handed over by the desktop is not opened, so no file type is
    // claimed: made the default, the program would take HTML files and drop them.
    EXPECT_EQ(entry.find("text/html"), std::string::npos) << entry;
    const auto mimeapps = readFile(env.configHome() / "mimeapps.list");
    EXPECT_NE(mimeapps.find("x-scheme-handler/https=app.orvane.Orvane.desktop"), std::string::npos)
        << mimeapps;
    // The launcher, the dock and the desktop's list of browsers show the
    // program's own icon, which the entry names and the request installs.
    const auto icon = namedIcon(entry);
    EXPECT_EQ(icon, "app.orvane.Orvane") << entry;
    EXPECT_NE(readFile(env.dataHome() / "icons/hicolor/scalable/apps" / (icon + ".svg")).find("<svg"),
              std::string::npos);

    // A file where the applications folder should be: nothing to install into.
    TestEnvironment blocked;
    isolate(blocked);
    writeFile(blocked.dataHome() / "applications", "not a folder");
    status = inChild([] {
        DefaultBrowserService service("app.orvane.Orvane");
        service.requestDefaultBrowserRole();
        const auto& problem = service.requestProblem();
        return !service.isRequesting() && problem &&
                       problem->find("could not create the folder") != std::string::npos
                   ? 1
                   : 0;
    });
    EXPECT_EQ(status, 1);
}

TEST(DefaultBrowserService, TheEntryNamesTheProgramAsTheDesktopFileQuotesIt) {
    EXPECT_NE(
        DefaultBrowserService::desktopEntry("/opt/orvane/bin/orvane").find("Exec=/opt/orvane/bin/orvane %U"),
        std::string::npos);
    EXPECT_NE(
        DefaultBrowserService::desktopEntry("/home/a b/$x/orvane").find(R"(Exec="/home/a b/\\$x/orvane" %U)"),
        std::string::npos)
        << DefaultBrowserService::desktopEntry("/home/a b/$x/orvane");
}

// An install puts the program among the desktop's applications: its entry
// starts the installed program, and the icon it names is installed beside it.
TEST(DefaultBrowserService, AnInstallListsTheProgramWithItsIcon) {
    TestEnvironment env;
    const auto prefix = env.root() / "prefix";
    const std::string command = "cmake --install \"" + std::string(ORVANE_BINARY_DIR) + "\" --prefix \"" +
                                prefix.string() + "\" --component desktop > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto entry = readFile(prefix / "share/applications/app.orvane.Orvane.desktop");
    EXPECT_NE(entry.find("Exec=" + (prefix / "bin/orvane").string() + " %U\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/http;x-scheme-handler/https;"), std::string::npos);
    const auto icon = namedIcon(entry);
    ASSERT_FALSE(icon.empty()) << entry;
    EXPECT_NE(readFile(prefix / "share/icons/hicolor/scalable/apps" / (icon + ".svg")).find("<svg"),
              std::string::npos);
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128"})
        EXPECT_TRUE(std::filesystem::exists(prefix / "share/icons/hicolor" / size / "apps" / (icon + ".png")))
            << size;
}

// A program replaced while it runs (an update or a rebuild of the same path)
// is named by its path: its entry had named "… (deleted)", a file that does
// not exist, so the desktop never took the entry up and Set as Default… kept
// asking to try again in a moment.
TEST(DefaultBrowserService, AProgramReplacedWhileRunningIsNamedByItsPath) {
    TestEnvironment env;
    const auto program = env.root() / "bin/orvane";
    writeFile(program, "#!/bin/sh\n");
    EXPECT_EQ(DefaultBrowserService::programFile(program.string()), program);
    EXPECT_EQ(DefaultBrowserService::programFile(program.string() + " (deleted)"), program);
    // Gone and not put back: there is no program to name.
    EXPECT_EQ(DefaultBrowserService::programFile((env.root() / "gone/orvane").string() + " (deleted)"),
              std::filesystem::path());
}
