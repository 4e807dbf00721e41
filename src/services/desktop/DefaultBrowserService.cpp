#include "services/desktop/DefaultBrowserService.h"

#include "DesktopEntryTemplate.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <giomm/appinfo.h>
#include <giomm/desktopappinfo.h>
#include <giomm/init.h>
#include <glib/gstdio.h>
#include <glibmm/error.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <utility>

namespace orvane {

namespace {

constexpr const char* kDesktopSuffix = ".desktop";
// GIO notices a new entry through its folder monitor: at once as a rule, but
// only every few seconds for an applications folder that did not exist yet.
constexpr unsigned kEntryPollMilliseconds = 100;
constexpr int kEntryPollTicks = 80;

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(static_cast<unsigned char>(x)) ==
                      g_ascii_tolower(static_cast<unsigned char>(y));
           });
}

std::string withoutDesktopSuffix(std::string id) {
    const std::string suffix = kDesktopSuffix;
    if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.resize(id.size() - suffix.size());
    return id;
}

// The program's path as an Exec field takes it: quoted, with the characters
// quoting reserves escaped, when it holds anything beyond plain path characters.
std::string execArgument(const std::string& path) {
    const bool plain = std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    });
    if (plain)
        return path;
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The desktop file escapes each backslash once more.
    std::string escaped;
    for (char c : quoted)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

std::filesystem::path runningProgram() {
    GError* error = nullptr;
    gchar* target = g_file_read_link("/proc/self/exe", &error);
    if (!target) {
        g_clear_error(&error);
        return {};
    }
    const std::string text(target);
    g_free(target);
    return DefaultBrowserService::programFile(text);
}

} // namespace

DefaultBrowserService::DefaultBrowserService(std::string applicationID)
    : applicationID_(std::move(applicationID)) {
    Gio::init(); // the C++ wrappers of GIO's objects; the GTK application does it too
    isDefaultBrowser_ = currentStatus(applicationID_);
}

DefaultBrowserService::~DefaultBrowserService() {
    waitForEntry_.disconnect();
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

std::optional<std::string> DefaultBrowserService::currentBrowserName() const {
    auto handler = Gio::AppInfo::get_default_for_uri_scheme("https");
    if (!handler || equalIgnoringCase(withoutDesktopSuffix(handler->get_id()), applicationID_))
        return std::nullopt;
    std::string name = handler->get_display_name();
    if (name.empty())
        return std::nullopt;
    return name;
}

std::filesystem::path DefaultBrowserService::installedEntryPath(const std::string& applicationID) {
    // The folder GIO itself reads, whatever the environment said when it first looked.
    return std::filesystem::path(g_get_user_data_dir()) / "applications" / (applicationID + kDesktopSuffix);
}

std::filesystem::path DefaultBrowserService::installedIconPath(const std::string& applicationID) {
    return std::filesystem::path(g_get_user_data_dir()) / "icons/hicolor/scalable/apps" /
           (applicationID + ".svg");
}

std::string DefaultBrowserService::desktopEntry(const std::filesystem::path& program) {
    std::string entry = kDesktopEntryTemplate;
    const std::string placeholder = "@ORVANE_EXEC@";
    if (auto at = entry.find(placeholder); at != std::string::npos)
        entry.replace(at, placeholder.size(), execArgument(program.string()));
    return entry;
}

std::filesystem::path DefaultBrowserService::programFile(const std::string& linkTarget) {
    std::error_code error;
    if (!linkTarget.empty() && std::filesystem::is_regular_file(linkTarget, error))
        return linkTarget;
    constexpr std::string_view deleted = " (deleted)";
    if (linkTarget.size() <= deleted.size() ||
        linkTarget.compare(linkTarget.size() - deleted.size(), deleted.size(), deleted) != 0)
        return {};
    const std::string path = linkTarget.substr(0, linkTarget.size() - deleted.size());
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    return path;
}

void DefaultBrowserService::refresh() {
    setStatus(currentStatus(applicationID_));
}

bool DefaultBrowserService::becomeDefault() {
    auto self = Gio::DesktopAppInfo::create(applicationID_ + kDesktopSuffix);
    if (!self)
        return false;
    // Both schemes: a desktop asked for http alone keeps its https
    // handler, and the status (which reads https) would never turn true.
    for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https"}) {
        try {
            self->set_as_default_for_type(type);
        } catch (const Glib::Error& error) {
            Log::write(Log::Level::info, "DefaultBrowser",
                       std::string("Could not become the handler of ") + type + ": " + error.what());
            setProblem(tr("The desktop did not accept Orvane as the handler of web addresses: {reason}",
                          {{"reason", error.what()}}));
        }
    }
    return true;
}

void DefaultBrowserService::requestDefaultBrowserRole(std::function<void()> done) {
    if (isRequesting()) {
        // One request at a time; the running one reports to both.
        auto first = std::move(done_);
        done_ = [first = std::move(first), done = std::move(done)] {
            if (first)
                first();
            if (done)
                done();
        };
        return;
    }
    done_ = std::move(done);
    setProblem(std::nullopt);
    if (becomeDefault()) {
        finish();
        return;
    }
    // The desktop knows no entry for this program: install the one it would
    // have from scripts/install-local, for the current user.
    const auto program = runningProgram();
    const auto path = installedEntryPath(applicationID_);
    if (program.empty()) {
        setProblem(tr("Orvane could not find its own program file to name in its desktop entry."));
        finish();
        return;
    }
    if (g_mkdir_with_parents(path.parent_path().c_str(), 0700) != 0) {
        setProblem(tr("Orvane could not create the folder {folder} for its desktop entry: {reason}",
                      {{"folder", path.parent_path().string()}, {"reason", g_strerror(errno)}}));
        finish();
        return;
    }
    const std::string entry = desktopEntry(program);
    GError* error = nullptr;
    if (!g_file_set_contents(path.c_str(), entry.data(), static_cast<gssize>(entry.size()), &error)) {
        setProblem(tr("Orvane could not install its desktop entry {file}: {reason}",
                      {{"file", path.string()}, {"reason", error ? error->message : ""}}));
        g_clear_error(&error);
        finish();
        return;
    }
    Log::write(Log::Level::info, "DefaultBrowser", "Installed the desktop entry " + path.string());
    installIcon();
    waitedTicks_ = 0;
    waitForEntry_ = Glib::signal_timeout().connect(
        [this] {
            if (becomeDefault()) {
                waitForEntry_.disconnect();
                finish();
                return false;
            }
            if (++waitedTicks_ < kEntryPollTicks)
                return true;
            waitForEntry_.disconnect();
            setProblem(tr("Orvane installed its desktop entry, but the desktop has not taken it up yet. Try "
                          "again in a moment."));
            finish();
            return false;
        },
        kEntryPollMilliseconds);
}

void DefaultBrowserService::installIcon() const {
    // Without it the desktop shows the entry with a missing icon; the entry
    // works all the same, so a failure is only logged.
    const auto path = installedIconPath(applicationID_);
    GError* error = nullptr;
    const std::string icon = kDesktopIcon;
    if (g_mkdir_with_parents(path.parent_path().c_str(), 0700) != 0 ||
        !g_file_set_contents(path.c_str(), icon.data(), static_cast<gssize>(icon.size()), &error))
        Log::write(Log::Level::info, "DefaultBrowser",
                   "Could not install the icon " + path.string() + ": " +
                       (error ? error->message : g_strerror(errno)));
    g_clear_error(&error);
}

void DefaultBrowserService::finish() {
    refresh();
    if (auto done = std::exchange(done_, nullptr))
        done();
}

void DefaultBrowserService::setStatus(bool value) {
    if (value == isDefaultBrowser_)
        return;
    isDefaultBrowser_ = value;
    changed_.emit();
}

void DefaultBrowserService::setProblem(std::optional<std::string> problem) {
    if (problem == requestProblem_)
        return;
    requestProblem_ = std::move(problem);
    changed_.emit();
}

} // namespace orvane
