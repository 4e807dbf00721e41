/*
 * Turns an address, a security summary or a setting into the text and symbol names shown for a
 * site. The wording goes through tr, while symbol names stay untranslated. The functions keep no
 * state, and the two tracking labels take the strict flag as an argument instead of reading the
 * preference themselves.
 */
#include "models/SiteInfoText.h"

#include "platform/Localization.h"
#include "platform/Preferences.h"

#include <glib.h>

#include <algorithm>

namespace orvane {

namespace {

// Lowers ASCII letters only, whatever the locale, so the bytes of a UTF-8 sequence pass through
// unchanged.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return text;
}

} // namespace

std::string SiteInfoText::displayName(const Url& url) {
    if (url.isFileURL()) {
        auto name = url.lastPathComponent();
        return name.empty() ? url.path() : name;
    }
    if (url.host() && !url.host()->empty())
        return *url.host();
    return url.absoluteString();
}

std::optional<std::string> SiteInfoText::displayOrigin(const Url& url) {
    const std::string scheme = lowered(url.scheme());
    if ((scheme != "http" && scheme != "https") || !url.host() || url.host()->empty())
        return std::nullopt;
    std::string host = lowered(*url.host());
    // An IPv6 address keeps its brackets, or its colons would read as the port's.
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    std::string origin = scheme + "://" + host;
    // A port is written only when the address carries one that differs from the scheme's own: 443
    // is dropped for https but kept for http.
    if (auto port = url.port();
        port && !(scheme == "https" && *port == 443) && !(scheme == "http" && *port == 80))
        origin += ":" + std::to_string(*port);
    return origin;
}

SiteInfoText::Label SiteInfoText::connection(const std::optional<SiteSecuritySummary>& summary) {
    using Connection = SiteSecuritySummary::Connection;
    if (!summary)
        return {tr("Connection state unavailable"), tr("Open the page to check its connection."),
                "questionmark.circle"};
    // There is no default label, so a compiler can warn when a connection value is added without a
    // case. The insecure case and a value outside the enum share the return below, so an unknown
    // state reads as Not Secure.
    switch (summary->connection) {
    case Connection::secure:
        return {tr("Secure Connection"), tr("Your connection to this site is private."), "lock.fill"};
    case Connection::mixedContent:
        return {tr("Partially Secure"), tr("Parts of this page are not private."),
                "lock.trianglebadge.exclamationmark"};
    case Connection::localDevelopment:
        return {tr("Local development server"),
                tr("This page is served from a local address on this computer."), "hammer"};
    case Connection::localFile:
        return {tr("Local file"), tr("This page is a file on this computer, not a website."), "doc"};
    case Connection::insecure:
        break;
    }
    return {tr("Not Secure"), tr("Anything you enter on this site could be seen by others."), "lock.slash"};
}

std::optional<std::string> SiteInfoText::certificateLine(const std::optional<SiteSecuritySummary>& summary) {
    if (!summary || !summary->certificateSubject)
        return std::nullopt;
    const std::string& subject = *summary->certificateSubject;
    if (!summary->certificateExpiry)
        return tr("Certificate: {subject}", {{"subject", subject}});
    // GDateTime is built from a Unix time, so the expiry is cut to whole seconds. The day shown is
    // the one in the computer's local time zone: an expiry at 23:30 UTC shows the next day where
    // clocks run two hours ahead.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(summary->certificateExpiry->time_since_epoch())
            .count();
    std::string date;
    // GLib gives null for a time outside the years it can hold, and formatting can fail as well;
    // date then stays empty and the line is still returned. The text is copied before g_free
    // releases it.
    if (GDateTime* utc = g_date_time_new_from_unix_local(seconds)) {
        // The pattern goes through tr, so a translation can change the order of day and month.
        if (gchar* text = g_date_time_format(utc, tr("%b %-d, %Y").c_str())) {
            date = text;
            g_free(text);
        }
        g_date_time_unref(utc);
    }
    return tr("Certificate: {subject}, expires {date}", {{"subject", subject}, {"date", date}});
}

SiteInfoText::Label SiteInfoText::trackingProtection(bool strict) {
    if (strict)
        return {tr("Tracking protection is on"), tr("Known trackers never load on this or any site."),
                "shield.fill"};
    return {tr("Tracking protection is off"), tr("You can turn it back on in Orvane's Privacy settings."),
            "shield.slash"};
}

SiteInfoText::Label SiteInfoText::privacyReportStatus(bool strict) {
    if (strict)
        return {tr("Tracking protection is on"),
                tr("Requests to known trackers are stopped inside WebKit's network process, before they ever "
                   "leave this computer."),
                "shield.fill"};
    return {tr("Tracking protection is off"),
            tr("Pages load without tracker blocking. You can turn it back on in Orvane's Privacy settings."),
            "shield.slash"};
}

bool SiteInfoText::strictTrackingProtection(const Preferences& preferences) {
    return preferences.boolean(trackingProtectionKey).value_or(true);
}

std::string SiteInfoText::permissionTitle(SitePermission permission) {
    switch (permission) {
    case SitePermission::camera:
        return tr("Camera");
    case SitePermission::microphone:
        return tr("Microphone");
    // Pop-up windows leave the switch for the last return, which also gives the function a result
    // for a value outside the enum.
    case SitePermission::popupWindows:
        break;
    }
    return tr("Pop-up Windows");
}

std::string SiteInfoText::permissionSymbol(SitePermission permission) {
    switch (permission) {
    case SitePermission::camera:
        return "video";
    case SitePermission::microphone:
        return "mic";
    case SitePermission::popupWindows:
        break;
    }
    return "macwindow.on.rectangle";
}

std::vector<std::pair<SitePermissionDecision, std::string>>
SiteInfoText::permissionOptions(SitePermission permission) {
    std::vector<std::pair<SitePermissionDecision, std::string>> options;
    const bool asks = supportsAsking(permission);
    if (asks)
        options.emplace_back(SitePermissionDecision::ask, tr("Ask"));
    options.emplace_back(SitePermissionDecision::allow, tr("Allow"));
    // Both labels stand for the same deny decision; the wording follows whether asking is
    // possible. The camera gets Ask, Allow, Deny and pop-up windows get Allow, Block.
    options.emplace_back(SitePermissionDecision::deny, asks ? tr("Deny") : tr("Block"));
    return options;
}

} // namespace orvane
