/*
 * Classifies a page's connection from its URL and certificate, and takes the common name out of a
 * distinguished name. The URL is judged first; the certificate counts only for https addresses
 * that are not local development.
 */
#include "services/pages/SiteSecurityRules.h"

#include "models/LocalDevelopment.h"

#include <algorithm>
#include <glib.h>

namespace orvane {

SiteSecuritySummary SiteSecurityRules::summary(const Url& url,
                                               const std::optional<Certificate>& certificate) {
    using Connection = SiteSecuritySummary::Connection;
    if (url.isFileURL())
        return {Connection::localFile};
    // Comes before the scheme test, so a local development address is reported as such whatever
    // its scheme.
    if (isLocalDevelopment(url))
        return {Connection::localDevelopment};
    if (url.scheme() != "https")
        return {Connection::insecure};
    SiteSecuritySummary result;
    result.connection = certificate && !certificate->hasErrors ? Connection::secure : Connection::insecure;
    // Subject and expiry are passed on even when verification failed, so they do not imply a
    // secure connection.
    if (certificate) {
        result.certificateSubject = certificate->subject;
        result.certificateExpiry = certificate->expiry;
    }
    return result;
}

std::optional<std::string> SiteSecurityRules::commonName(const std::string& distinguishedName) {
    // Relative names are separated by unescaped commas; values may escape with a backslash.
    std::size_t start = 0;
    while (start < distinguishedName.size()) {
        std::string part;
        std::size_t index = start;
        for (; index < distinguishedName.size(); ++index) {
            char character = distinguishedName[index];
            // The escaped character is taken literally: "CN=a\,b,O=c" gives "a,b".
            if (character == '\\' && index + 1 < distinguishedName.size()) {
                part += distinguishedName[++index];
                continue;
            }
            if (character == ',' || character == '+')
                break;
            part += character;
        }
        auto first = part.find_first_not_of(' ');
        if (first != std::string::npos)
            part.erase(0, first);
        // The size test passes over an empty "CN=", and the search goes on with the next part.
        if (part.size() > 3 && g_ascii_toupper(static_cast<unsigned char>(part[0])) == 'C' &&
            g_ascii_toupper(static_cast<unsigned char>(part[1])) == 'N' && part[2] == '=')
            return part.substr(3);
        // Steps over the separator; after the last part it lands past the end and stops the loop.
        start = index + 1;
    }
    return std::nullopt;
}

} // namespace orvane
