#pragma once

#include "models/Url.h"
#include "platform/Bytes.h"
#include "services/update/SoftwareUpdateError.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// One release offered by the update feed.
struct SoftwareUpdateItem {
    std::string displayVersion;
    Url artifactURL;
    Bytes signature; // Ed25519, detached, over signedMessage(displayVersion, artifact)
    std::optional<std::uint64_t> length;
};

// The update feed: a JSON object naming the newest release, e.g.
//   {"version": "1.4", "url": "orvane-1.4", "signature": "<base64>", "length": 123}
// A relative "url" is resolved against the feed's own address.
class SoftwareUpdateFeed {
public:
    static tl::expected<SoftwareUpdateItem, SoftwareUpdateError> parse(std::string_view json,
                                                                       const Url& feedURL);

    // What a release's signature covers: the version and the artifact
    // together, "orvane-update\n" <version> "\n" <artifact bytes>, so a
    // validly signed older artifact cannot be offered under a newer version.
    static Bytes signedMessage(std::string_view version, const Bytes& artifact);

    // Dotted numeric order: "1.10" > "1.9", "1.3" == "1.3.0". A part that is
    // not a number compares as 0, so odd text never looks newer.
    static int compareVersions(std::string_view a, std::string_view b);
};

} // namespace orvane
