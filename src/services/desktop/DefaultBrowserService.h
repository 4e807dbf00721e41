#pragma once

#include <sigc++/sigc++.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

// Whether this program is the desktop's default web browser, and the request
// to become it. The desktop's choice lives in the XDG mimeapps.list files and
// is read and written through GIO. The request needs the program's desktop
// entry; without one it installs it for the current user first, as
// scripts/install-local does.
class DefaultBrowserService {
public:
    // The application id names the desktop file: "<id>.desktop".
    explicit DefaultBrowserService(std::string applicationID);
    ~DefaultBrowserService();
    DefaultBrowserService(const DefaultBrowserService&) = delete;
    DefaultBrowserService& operator=(const DefaultBrowserService&) = delete;

    bool isDefaultBrowser() const { return isDefaultBrowser_; }
    // Why the last request could not make the program the default browser,
    // for the user; nothing after a request that could be made.
    const std::optional<std::string>& requestProblem() const { return requestProblem_; }
    // Emitted when either of them changes.
    sigc::signal<void()>& signalChanged() { return changed_; }

    void refresh();
    // Makes the program the handler of http and https addresses, installing
    // its desktop entry first when the desktop knows none, then checks again.
    // `done` runs on the main loop once the request has ended (at once when
    // the entry is installed already).
    void requestDefaultBrowserRole(std::function<void()> done = {});
    bool isRequesting() const { return waitForEntry_.connected(); }

    // The applications that open http and https addresses both have this
    // id, ignoring case.
    static bool currentStatus(const std::string& applicationID);
    // The name of the program that opens https addresses now, when it is
    // another one.
    std::optional<std::string> currentBrowserName() const;
    // Where the request installs the entry: the user's applications folder.
    static std::filesystem::path installedEntryPath(const std::string& applicationID);
    // And the icon the entry names, in the user's icon theme folder.
    static std::filesystem::path installedIconPath(const std::string& applicationID);
    // The entry for this program at `program`.
    static std::string desktopEntry(const std::filesystem::path& program);
    // The program file that /proc/self/exe's target names, or none when it is
    // gone. A program replaced while it runs (an update, a rebuild) reads as
    // its path followed by " (deleted)"; the file now at that path is the one
    // a launcher starts.
    static std::filesystem::path programFile(const std::string& linkTarget);

private:
    void setStatus(bool value);
    void setProblem(std::optional<std::string> problem);
    // True when the desktop knew the entry and the defaults were written.
    bool becomeDefault();
    void installIcon() const;
    void finish();

    std::string applicationID_;
    bool isDefaultBrowser_ = false;
    std::optional<std::string> requestProblem_;
    sigc::signal<void()> changed_;
    sigc::connection waitForEntry_;
    int waitedTicks_ = 0;
    std::function<void()> done_;
};

} // namespace orvane
