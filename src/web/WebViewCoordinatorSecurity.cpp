// How the page of a tab reached the browser, for the site information views.
#include "web/WebViewCoordinator.h"

namespace orvane {

// With no web view, or an address that is absent or does not parse, url stays empty and the answer
// is nullopt, so certificate() is only reached with a non-null view.
std::optional<SiteSecuritySummary> WebViewCoordinator::siteSecuritySummary(const Uuid& tabID) const {
    WebKitWebView* view = existingWebView(tabID);
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    auto url = uri ? Url::parse(uri) : std::nullopt;
    if (!url)
        return std::nullopt;
    return SiteSecurityRules::summary(*url, certificate(view));
}

std::optional<SiteSecurityRules::Certificate> WebViewCoordinator::certificate(WebKitWebView* view) {
    GTlsCertificate* leaf = nullptr;
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
    // False for a page that did not come over TLS. WebKit keeps ownership of the leaf, so it is
    // not released here; the subject and date read below are new and are.
    if (!webkit_web_view_get_tls_info(view, &leaf, &errors) || !leaf)
        return std::nullopt;
    SiteSecurityRules::Certificate result;
    result.hasErrors = errors != G_TLS_CERTIFICATE_NO_FLAGS;
    if (GLibString subject{g_tls_certificate_get_subject_name(leaf)}) {
        result.subject = SiteSecurityRules::commonName(subject.get());
        // The whole subject string stands in when commonName() finds nothing.
        if (!result.subject)
            result.subject = std::string(subject.get());
    }
    if (GLibPtr<GDateTime, g_date_time_unref> notAfter{g_tls_certificate_get_not_valid_after(leaf)})
        result.expiry = Date(std::chrono::seconds(g_date_time_to_unix(notAfter.get())));
    return result;
}

} // namespace orvane
