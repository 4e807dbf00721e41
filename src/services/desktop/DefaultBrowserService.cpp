#include "services/desktop/DefaultBrowserService.h"

#include "platform/Log.h"

#include <giomm/appinfo.h>
#include <giomm/desktopappinfo.h>
#include <giomm/init.h>
#include <glibmm/error.h>

#include <algorithm>
#include <cctype>

namespace orvane {

namespace {

constexpr const char* kDesktopSuffix = ".desktop";

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string withoutDesktopSuffix(std::string id) {
    const std::string suffix = kDesktopSuffix;
    if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.resize(id.size() - suffix.size());
    return id;
}

} // namespace

DefaultBrowserService::DefaultBrowserService(std::string applicationID)
    : applicationID_(std::move(applicationID)) {
    Gio::init(); // the C++ wrappers of GIO's objects; the GTK application does it too
    isDefaultBrowser_ = currentStatus(applicationID_);
}

bool DefaultBrowserService::currentStatus(const std::string& applicationID) {
    if (applicationID.empty())
        return false;
    // Both schemes: a desktop that opens http addresses elsewhere would send
    // links from other programs to another browser.
    for (const char* scheme : {"http", "https"}) {
        auto handler = Gio::AppInfo::get_default_for_uri_scheme(scheme);
        if (!handler)
            return false;
        std::string handlerID = handler->get_id();
        if (handlerID.empty() || !equalIgnoringCase(withoutDesktopSuffix(handlerID), applicationID))
            return false;
    }
    return true;
}

void DefaultBrowserService::refresh() {
    setStatus(currentStatus(applicationID_));
}

void DefaultBrowserService::requestDefaultBrowserRole() {
    auto self = Gio::DesktopAppInfo::create(applicationID_ + kDesktopSuffix);
    if (self) {
        // Both schemes: a desktop asked for http alone keeps its https
        // handler, and the status (which reads https) would never turn true.
        for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https"}) {
            try {
                self->set_as_default_for_type(type);
            } catch (const Glib::Error& error) {
                // The status check below tells the user what happened.
                Log::write(Log::Level::info, "DefaultBrowser",
                           std::string("Could not become the handler of ") + type + ": " + error.what());
            }
        }
    }
    refresh();
}

void DefaultBrowserService::setStatus(bool value) {
    if (value == isDefaultBrowser_)
        return;
    isDefaultBrowser_ = value;
    changed_.emit();
}

} // namespace orvane
