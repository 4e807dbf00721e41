#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// An absolute URL kept as the text it was made from, with its parts split out
// once (RFC 3986, through GLib's parser).
class Url {
public:
    static std::optional<Url> parse(std::string_view text);
    static Url fileURL(const std::string& absolutePath);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }            // lower case
    const std::optional<std::string>& host() const { return host_; } // decoded, no brackets
    std::optional<int> port() const { return port_; }
    const std::string& path() const { return path_; } // percent-encoded
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    const std::optional<std::string>& user() const { return user_; }

    bool isFileURL() const { return scheme_ == "file"; }
    // The path decoded, as a file system path (file URLs).
    std::string filePath() const;
    // The last component of the decoded path, "" for the root.
    std::string lastPathComponent() const;
    // This URL with the fragment removed.
    Url withoutFragment() const;
    // This URL without a user name and password written into it: what the
    // program keeps or hands on, where the page's load has used them.
    Url withoutUserInfo() const;

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    Url() = default;
    std::string text_;
    std::string scheme_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    std::optional<std::string> user_;
};

} // namespace orvane

template <> struct std::hash<orvane::Url> {
    std::size_t operator()(const orvane::Url& url) const noexcept {
        return std::hash<std::string>{}(url.absoluteString());
    }
};
