#pragma once

#include <sigc++/sigc++.h>

#include <string>

namespace orvane {

// Whether this program is the desktop's default web browser, and the request
// to become it. The desktop's choice lives in the XDG mimeapps.list files and
// is read and written through GIO; the program's .desktop file must be
// installed (scripts/install-local does it) for the request to succeed.
class DefaultBrowserService {
public:
    // The application id names the desktop file: "<id>.desktop".
    explicit DefaultBrowserService(std::string applicationID);

    bool isDefaultBrowser() const { return isDefaultBrowser_; }
    sigc::signal<void()>& signalChanged() { return changed_; }

    void refresh();
    // Makes the program the handler of http and https addresses, then checks
    // again. A refused request only shows in the new status.
    void requestDefaultBrowserRole();

    // The applications that open http and https addresses both have this
    // id, ignoring case.
    static bool currentStatus(const std::string& applicationID);

private:
    void setStatus(bool value);

    std::string applicationID_;
    bool isDefaultBrowser_ = false;
    sigc::signal<void()> changed_;
};

} // namespace orvane
