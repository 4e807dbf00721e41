/*
 * Splits an address into its parts once, through GLib, and keeps the text beside them. The
 * functions that shorten a URL cut its text and parse it again, so that text and parts stay in
 * step; fileURL alone fills the fields by hand, when parse refuses its text. Equality and hashing
 * look at the text only, so two spellings of one address count as different.
 */
#include "models/Url.h"

#include "platform/GLibError.h"

#include <glib.h>

#include <algorithm>

namespace orvane {

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // GLib needs a terminating null, which a string_view does not promise. The loop below also
    // refuses a null inside the text, where GLib would stop reading early.
    std::string owned(text);
    for (unsigned char c : owned)
        if (c <= 0x20 || c == 0x7F)
            return std::nullopt;
    gchar *scheme = nullptr, *userinfo = nullptr, *host = nullptr, *path = nullptr, *query = nullptr,
          *fragment = nullptr;
    gint port = -1;
    GLibError error; // not an address: the caller is told so, without GLib's reason
    // Keep path, query and fragment encoded; decode only the host.
    auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                        G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_NON_DNS);
    if (!g_uri_split(owned.c_str(), flags, &scheme, &userinfo, &host, &port, &path, &query, &fragment,
                     error.out()))
        return std::nullopt;
    std::optional<Url> result;
    // Text such as "a/b" splits without an error, as a relative reference, but has no scheme and
    // so gives nullopt.
    if (scheme) {
        Url url;
        // The parts are GLib's own copies, so moving the text away leaves them intact.
        url.text_ = std::move(owned);
        url.scheme_ = scheme;
        std::transform(url.scheme_.begin(), url.scheme_.end(), url.scheme_.begin(),
                       [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
        if (host) {
            gchar* decoded = g_uri_unescape_string(host, nullptr);
            url.host_ = decoded ? std::string(decoded) : std::string(host);
            g_free(decoded);
        }
        if (port >= 0)
            url.port_ = port;
        url.path_ = path ? path : "";
        if (query)
            url.query_ = std::string(query);
        if (fragment)
            url.fragment_ = std::string(fragment);
        // The userinfo is kept whole: "name:password" is stored with its password, not cut at the
        // colon.
        if (userinfo)
            url.user_ = std::string(userinfo);
        result = std::move(url);
    }
    // Reached with or without a scheme; g_free accepts null, so absent parts need no test.
    g_free(scheme);
    g_free(userinfo);
    g_free(host);
    g_free(path);
    g_free(query);
    g_free(fragment);
    return result;
}

Url Url::fileURL(const std::string& absolutePath) {
    GLibError error;
    gchar* uri = g_filename_to_uri(absolutePath.c_str(), nullptr, error.out());
    // Only a relative path fails; it is written as it stands.
    error.log(Log::Level::debug, "URL", "make a file address");
    std::string text = uri ? uri : "file://" + absolutePath;
    g_free(uri);
    if (auto url = parse(text))
        return *url;
    Url url;
    url.text_ = text;
    url.scheme_ = "file";
    url.path_ = absolutePath;
    return url;
}

std::string Url::filePath() const {
    // An escape that cannot be decoded, such as %zz or %00, gives null; the path is then returned
    // still encoded.
    gchar* decoded = g_uri_unescape_string(path_.c_str(), nullptr);
    std::string out = decoded ? decoded : path_;
    g_free(decoded);
    return out;
}

std::string Url::lastPathComponent() const {
    std::string decoded = filePath();
    // Trailing slashes go first, so that "/a/b/" gives "b" and not the empty text after the last
    // slash.
    while (decoded.size() > 1 && decoded.back() == '/')
        decoded.pop_back();
    auto slash = decoded.rfind('/');
    std::string last = slash == std::string::npos ? decoded : decoded.substr(slash + 1);
    return last.empty() ? decoded : last;
}

Url Url::withoutFragment() const {
    if (!fragment_)
        return *this;
    // The first # starts the fragment, as any later one belongs to it.
    auto hash = text_.find('#');
    auto url = parse(text_.substr(0, hash));
    return url ? *url : *this;
}

Url Url::withoutUserInfo() const {
    if (!user_)
        return *this;
    // GLib gives a user only within an authority, after "scheme://"; the
    // user name ends at the authority's last "@".
    const std::size_t start = scheme_.size() + 3;
    const std::size_t end = std::min(text_.find_first_of("/?#", start), text_.size());
    const std::size_t at = text_.rfind('@', end);
    if (text_.compare(scheme_.size(), 3, "://") != 0 || at == std::string::npos || at < start)
        return *this;
    auto url = parse(text_.substr(0, start) + text_.substr(at + 1));
    return url && !url->user_ ? *url : *this;
}

} // namespace orvane
