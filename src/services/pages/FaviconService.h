#pragma once

#include "models/Url.h"
#include "platform/Bytes.h"

#include <libsoup/soup.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Finds and downloads the small icon of a web page, and names a symbol for
// pages that have none. Normal windows share one instance on a persistent
// session; each private window makes its own on an ephemeral session, so its
// requests and icons stay with it. Main loop only.
class FaviconService {
public:
    using Completion = std::function<void(std::optional<Bytes>)>;

    // Normal windows: a persistent session with an HTTP cache on disk. The
    // application makes one for all of them.
    static std::shared_ptr<FaviconService> makeStandard();
    // A private window: a session that writes nothing to disk, its own cache.
    static std::shared_ptr<FaviconService> makeEphemeral();

    // Requests go through the given session (a reference is taken).
    explicit FaviconService(SoupSession* session);
    // What is still running is cancelled; its completions are not called.
    ~FaviconService();
    FaviconService(const FaviconService&) = delete;
    FaviconService& operator=(const FaviconService&) = delete;

    // The icon bytes for a page: the candidate (when given), the origin's
    // "/favicon.ico", then, without a candidate, the icons the page's HTML
    // links. The completion runs on the main loop, never inside this call.
    void faviconData(const std::optional<Url>& pageURL, const std::optional<Url>& candidateURL,
                     Completion completion);
    // The same for a page a web view has just loaded, whose icon link the
    // caller read from it: the candidate (when the page has one) and the
    // origin's "/favicon.ico"; the page is not downloaded a second time.
    void loadedPageFaviconData(const std::optional<Url>& pageURL, const std::optional<Url>& candidateURL,
                               Completion completion);

    // Forgets every icon, in memory and on disk. The disk cache keeps no
    // dates per entry: only clearing all of the website data empties it.
    void removeStoredIcons();

    // The symbol of a page that has no icon yet, from its host.
    static std::string placeholderSymbol(const std::optional<Url>& pageURL);

    // Limits that keep a hostile site from exhausting memory or holding a
    // request open: an icon larger than this is refused; only this much of a
    // page is scanned for icon links.
    static constexpr std::size_t maximumIconBytes = 1024 * 1024;
    static constexpr std::size_t maximumPageBytes = 1024 * 1024;
    // The icons kept in memory, all together.
    static constexpr std::size_t memoryCacheBytes = 8 * 1024 * 1024;
    // An image wider or taller than this is refused before it is decoded.
    static constexpr int maximumIconSide = 2048;
    // An icon in any other format than the common raster ones (an SVG above
    // all, which can take minutes to draw) is drawn once, on a worker, no
    // larger than this, and kept as a PNG: the window decodes icons as it
    // lays out rows, and so only ever meets the raster ones.
    static constexpr int drawnIconSide = 64;
    // Whether the bytes are a PNG, JPEG, GIF, ICO, BMP, WebP or TIFF image,
    // by their first bytes: formats whose decoding costs no more than their
    // pixels.
    static bool isRasterImage(const Bytes& bytes);
    // Seconds without data before a request gives up, and its whole budget.
    static constexpr unsigned idleTimeoutSeconds = 8;
    static constexpr unsigned requestTimeLimitSeconds = 20;

private:
    struct Core;
    struct Fetch;
    struct Lookup;
    enum class FetchKind { page, icon };
    enum class PageLinks { download, alreadyRead };

    void lookUp(const std::optional<Url>& pageURL, const std::optional<Url>& candidateURL, PageLinks links,
                Completion completion);

    static std::vector<Url> faviconCandidates(const std::optional<Url>& pageURL,
                                              const std::optional<Url>& candidateURL);
    static void discoverIconCandidates(const std::shared_ptr<Core>& core, const Url& pageURL,
                                       std::function<void(std::vector<Url>)> done);
    static void fetchImageData(const std::shared_ptr<Core>& core, const Url& url,
                               std::function<void(std::optional<Bytes>)> done);
    static void tryNextCandidate(const std::shared_ptr<Lookup>& lookup);

    std::shared_ptr<Core> core_;
};

} // namespace orvane
