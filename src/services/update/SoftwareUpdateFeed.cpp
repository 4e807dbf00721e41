/*
 * Reads the update feed's JSON into an item, builds the bytes a release signature covers, and
 * orders version strings. Parsing checks form only: the signature is decoded here but verified
 * later, by the updater, over signedMessage. Failures come back as malformedFeed with a detail
 * naming the field at fault.
 */
#include "services/update/SoftwareUpdateFeed.h"

#include "models/UrlEncoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <vector>

namespace orvane {

namespace {

SoftwareUpdateError malformed(std::string detail) {
    return SoftwareUpdateError{SoftwareUpdateError::Code::malformedFeed, std::move(detail)};
}

// Splits at the dots and reads the leading digits of each part, so "1.4-beta" gives {1, 4}.
// from_chars leaves the value at 0 when a part has no leading digits or overflows 64 bits. Empty
// text gives {0}, and "1." gives {1, 0} because the loop also runs when start equals the size.
std::vector<std::uint64_t> versionParts(std::string_view text) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::uint64_t value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        parts.push_back(value);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

} // namespace

tl::expected<SoftwareUpdateItem, SoftwareUpdateError> SoftwareUpdateFeed::parse(std::string_view json,
                                                                                const Url& feedURL) {
    // With exceptions switched off, bad JSON yields a discarded value instead of throwing.
    auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return tl::unexpected(malformed("not a JSON object"));
    // A missing key, a value of another type and an empty string all count as absent.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = root.find(key);
        if (it == root.end() || !it->is_string() || it->get<std::string>().empty())
            return std::nullopt;
        return it->get<std::string>();
    };
    auto version = text("version");
    if (!version)
        return tl::unexpected(malformed("no \"version\""));
    // The version ends at a line break in the signed message.
    if (std::any_of(version->begin(), version->end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return tl::unexpected(malformed("\"version\" holds control characters"));
    auto reference = text("url");
    if (!reference)
        return tl::unexpected(malformed("no \"url\""));
    auto artifactURL = UrlEncoding::resolve(*reference, feedURL);
    if (!artifactURL || (artifactURL->scheme() != "https" && artifactURL->scheme() != "http"))
        return tl::unexpected(malformed("\"url\" is not a web address"));
    auto signatureText = text("signature");
    auto signature = signatureText ? base64Decode(*signatureText) : std::nullopt;
    if (!signature)
        return tl::unexpected(malformed("no base64 \"signature\""));

    SoftwareUpdateItem item{*version, *artifactURL, *signature, std::nullopt};
    // The length is optional: a negative, fractional or quoted one is ignored and does not reject
    // the feed.
    if (auto it = root.find("length"); it != root.end() && it->is_number_unsigned())
        item.length = it->get<std::uint64_t>();
    return item;
}

// For "1.4" the artifact starts after 14 + 3 + 1 = 18 bytes. parse() refuses control characters in
// a version, so the second line break marks its end without ambiguity.
Bytes SoftwareUpdateFeed::signedMessage(std::string_view version, const Bytes& artifact) {
    static constexpr std::string_view prefix = "orvane-update\n";
    Bytes message;
    message.reserve(prefix.size() + version.size() + 1 + artifact.size());
    message.insert(message.end(), prefix.begin(), prefix.end());
    message.insert(message.end(), version.begin(), version.end());
    message.push_back('\n');
    message.insert(message.end(), artifact.begin(), artifact.end());
    return message;
}

int SoftwareUpdateFeed::compareVersions(std::string_view a, std::string_view b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    // The shorter list is padded with zeros: "2.0" against "1.10.3" becomes {2, 0, 0} against {1,
    // 10, 3} and is decided by the first part, giving 1.
    std::size_t count = std::max(left.size(), right.size());
    left.resize(count, 0);
    right.resize(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

} // namespace orvane
