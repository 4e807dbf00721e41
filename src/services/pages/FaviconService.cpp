/*
 * Finds an icon for a page by working through an ordered list of addresses until one downloads and
 * decodes. Each lookup is a chain of callbacks: candidates are gathered, the page's links are read
 * first if needed, then each address is tried in the memory cache and over HTTP. A fetch reads its
 * body in chunks under a size and time limit, and the page scan and image decoding are handed to
 * detached tasks. The session, the memory cache and the set of running requests live in one shared
 * core that outlasts the service, so late callbacks can see that the service is gone and stay
 * silent.
 */
#include "services/pages/FaviconService.h"

#include "BuildConfig.h"
#include "models/TabAddressRules.h"
#include "models/TypedText.h"
#include "models/UrlEncoding.h"
#include "platform/DetachedTask.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/OfflineTestMode.h"
#include "platform/Paths.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace orvane {

namespace {

// The step for both network reads and feeding the image decoder, so an oversized image is noticed
// before all of its bytes have been handed over.
constexpr gsize readChunkBytes = 64 * 1024;
// Icons that cannot be had are the usual case; their reasons are debug detail.
constexpr const char* logCategory = "Favicons";

void logFailure(const GLibError& error, std::string_view action) {
    error.log(Log::Level::debug, logCategory, action);
}

using Regex = GLibPtr<GRegex, g_regex_unref>;
using MatchInfo = GLibPtr<GMatchInfo, g_match_info_free>;

// Destroying comes first because an attached source is also referenced by its main context:
// dropping only our reference would leave the timer armed.
void destroySource(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}

GObjectRef<SoupSession> newSession() {
    auto session = adoptGObject(soup_session_new_with_options(
        "timeout", FaviconService::idleTimeoutSeconds, "user-agent", "Orvane/" ORVANE_VERSION, nullptr));
    OfflineTestMode::apply(session.get());
    return session;
}

// The first occurrence stays, because the order of the list is the order of trying: a, b, a
// becomes a, b.
void removeRepeats(std::vector<Url>& urls) {
    std::unordered_set<std::string> seen;
    std::erase_if(urls, [&](const Url& url) { return !seen.insert(url.absoluteString()).second; });
}

// The value of a quoted attribute in one tag; entities stay as written.
std::optional<std::string> attributeValue(const char* name, const std::string& tag) {
    GLibString escaped(g_regex_escape_string(name, -1));
    // Group 1 holds the opening quote and \1 asks for the same one at the end, so a value in
    // double quotes may contain an apostrophe. Group 2 is the value itself; a value without quotes
    // does not match.
    std::string pattern = std::string("\\b") + escaped.get() + "\\s*=\\s*([\"'])(.*?)\\1";
    GLibError error;
    Regex regex(g_regex_new(pattern.c_str(), G_REGEX_CASELESS, GRegexMatchFlags(0), error.out()));
    if (!regex) {
        logFailure(error, "build the attribute pattern");
        return std::nullopt;
    }
    GMatchInfo* found = nullptr;
    const bool matched = g_regex_match(regex.get(), tag.c_str(), GRegexMatchFlags(0), &found);
    // GLib fills in the match info even when nothing matched, so it is taken over before the
    // result is checked; returning earlier would leak it.
    MatchInfo match(found);
    if (!matched)
        return std::nullopt;
    GLibString text(g_match_info_fetch(match.get(), 2));
    // An attribute that is present but empty gives an empty string, which callers can tell from a
    // missing one.
    return text ? std::string(text.get()) : std::string();
}

// Every icon a page links, in document order, resolved against the page.
std::vector<Url> iconCandidates(const std::string& html, const Url& pageURL) {
    std::vector<Url> icons;
    GLibError error;
    Regex linkTag(g_regex_new("<link\\b[^>]*>", G_REGEX_CASELESS, GRegexMatchFlags(0), error.out()));
    if (!linkTag) {
        logFailure(error, "build the link pattern");
        return icons;
    }
    GMatchInfo* found = nullptr;
    // The result is not needed here: the loop asks the match info, which also covers a page
    // without links. The match info refers to the text of html, which must stay unchanged until
    // the loop ends.
    g_regex_match(linkTag.get(), html.c_str(), GRegexMatchFlags(0), &found);
    MatchInfo match(found);
    while (g_match_info_matches(match.get())) {
        GLibString fetched(g_match_info_fetch(match.get(), 0));
        std::string tag = fetched ? fetched.get() : "";
        auto rel = attributeValue("rel", tag);
        // A substring test, since rel can hold several words: "shortcut icon" and
        // "apple-touch-icon" both count.
        if (rel && TypedText::lowercased(*rel).find("icon") != std::string::npos) {
            if (auto href = attributeValue("href", tag))
                if (auto resolved = UrlEncoding::resolve(*href, pageURL))
                    icons.push_back(std::move(*resolved));
        }
        // This is false both at the normal end and after an error, and either way the loop
        // condition then fails, so the links found so far are kept.
        if (!g_match_info_next(match.get(), error.out()))
            logFailure(error, "read the page's links to the end");
    }
    removeRepeats(icons);
    return icons;
}

// The page as text. A page cut at the size limit may end inside a character,
// which is dropped rather than failing the whole page.
std::optional<std::string> pageText(std::string body, bool truncated) {
    const gchar* end = nullptr;
    if (g_utf8_validate(body.data(), static_cast<gssize>(body.size()), &end))
        return body;
    // The number of bytes before the first one that does not validate.
    auto valid = static_cast<std::size_t>(end - body.data());
    // A UTF-8 character has at most four bytes, so a cut can leave at most three of them. If a
    // three-byte character loses its last byte at the limit of 1048576, valid is 1048574 and the
    // two bytes left over are dropped. A larger remainder means the text was already broken
    // earlier, and the page is rejected.
    if (truncated && body.size() - valid < 4) {
        body.resize(valid);
        return body;
    }
    // Text that is not UTF-8 is not ASCII either.
    return std::nullopt;
}

// The icon as the decoder reads it, no larger than the limit (the size is
// checked before any pixels are decoded); raster formats unchanged, any
// other drawn into a small PNG.
std::optional<Bytes> readableIcon(Bytes bytes) {
    auto loader = adoptGObject(gdk_pixbuf_loader_new());
    struct Sizing {
        bool redraw = false;
        // Only redraw is set here, and tooLarge keeps its default. The signal handler below writes
        // to this object through a plain pointer, so the loader has to be closed before the
        // function returns, which happens on every path.
        bool tooLarge = false;
    } sizing{!FaviconService::isRasterImage(bytes)};
    g_signal_connect(
        loader.get(), "size-prepared",
        G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
            auto& sizing = *static_cast<Sizing*>(data);
            if (width > FaviconService::maximumIconSide || height > FaviconService::maximumIconSide) {
                sizing.tooLarge = true;
                // Asks the decoder to allocate nothing further.
                gdk_pixbuf_loader_set_size(self, 0, 0);
                return;
            }
            // Scales the longer side to the limit and keeps the proportions: 512 by 256 becomes 64
            // by 32. For 2000 by 10 the height would round down to 0, so it is raised to 1.
            // Smaller drawings keep their size.
            const int side = std::max(width, height);
            if (sizing.redraw && side > FaviconService::drawnIconSide)
                gdk_pixbuf_loader_set_size(self, std::max(1, width * FaviconService::drawnIconSide / side),
                                           std::max(1, height * FaviconService::drawnIconSide / side));
        }),
        &sizing);
    bool readable = true;
    GLibError error;
    // The handler runs inside these writes once the decoder knows the dimensions, so tooLarge can
    // stop the loop after the chunk that revealed them.
    for (std::size_t offset = 0; offset < bytes.size() && readable && !sizing.tooLarge;
         offset += readChunkBytes) {
        std::size_t length = std::min(readChunkBytes, bytes.size() - offset);
        readable = gdk_pixbuf_loader_write(loader.get(), bytes.data() + offset, length, error.out());
    }
    logFailure(error, "decode an icon");
    // A loader has to be closed before its last reference goes, even after a failed write. Closing
    // also reports data that ended too early.
    bool closed = gdk_pixbuf_loader_close(loader.get(), error.out());
    // After a refused size or a failed write, an error from closing is only a consequence, so it
    // is not logged as a second failure.
    if (readable && !sizing.tooLarge)
        logFailure(error, "decode an icon to its end");
    // Borrowed from the loader, so it is not released here and is valid only while the loader
    // lives.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!readable || !closed || sizing.tooLarge || !pixbuf)
        return std::nullopt;
    // For raster formats the decoding served only as a check: the original bytes go back, not the
    // decoded pixels.
    if (!sizing.redraw)
        return bytes;
    gchar* png = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", error.out(), nullptr)) {
        logFailure(error, "keep a drawn icon");
        return std::nullopt;
    }
    // Takes over the buffer GLib allocated, which is freed after the return value has been copied
    // from it.
    GLibString kept(png);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(png);
    return Bytes(begin, begin + size);
}

bool isHTMLResponse(SoupMessage* message) {
    const char* type =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Content-Type");
    // A substring test covers both "text/html; charset=utf-8" and "application/xhtml+xml". A
    // response without the header counts as not HTML, so it is refused as a page but still tried
    // as an icon.
    return type && TypedText::lowercased(type).find("html") != std::string::npos;
}

} // namespace

// Held through shared pointers by the service, its lookups and its fetches, so a callback that
// arrives after the service is destroyed still finds valid state.
struct FaviconService::Core {
    explicit Core(SoupSession* session) : session(refGObject(session)) {}

    GObjectRef<SoupSession> session;
    // Keyed by icon URL; only successful downloads. Past its budget the
    // oldest icons go: nothing else would ever let a long day's icons go,
    // and the disk cache, where there is one, still has them.
    std::unordered_map<std::string, Bytes> cache;
    // Keys in the order they were first added, holding the same keys as the cache. Reading an icon
    // or storing it again does not move its key.
    std::deque<std::string> cacheOrder;
    // The sum of the sizes of the cached icons, without their keys; each change to the cache has
    // to adjust it.
    std::size_t cacheBytes = 0;

    void remember(const std::string& key, const Bytes& bytes) {
        auto [entry, added] = cache.try_emplace(key);
        // A new key starts with an empty value, so one formula serves both cases: with 10000 bytes
        // in total, replacing an icon of 3000 bytes by one of 5000 gives 12000.
        cacheBytes = cacheBytes - entry->second.size() + bytes.size();
        entry->second = bytes;
        if (added)
            cacheOrder.push_back(key);
        // The last remaining icon is never evicted, which also guarantees that the queue has a
        // front to remove.
        while (cacheBytes > memoryCacheBytes && cacheOrder.size() > 1) {
            auto oldest = cache.find(cacheOrder.front());
            cacheBytes -= oldest->second.size();
            cache.erase(oldest);
            cacheOrder.pop_front();
        }
    }
    void forgetAll() {
        cache.clear();
        cacheOrder.clear();
        cacheBytes = 0;
    }
    // Plain pointers, not owned: each fetch owns its cancellable and takes it out of the set in
    // its destructor.
    std::set<GCancellable*> running;
    // Set once, when the service is destroyed. Callbacks check it before they hand on a result.
    bool isGone = false;
};

// One HTTP GET with the size and time limits.
struct FaviconService::Fetch {
    struct Body {
        Bytes bytes;
        bool truncated = false;
    };
    using Done = std::function<void(std::optional<Body>)>;

    // An address that is not a web page or does not parse is answered inside this call; otherwise
    // the answer comes from a later callback. From then on the pending operation alone keeps the
    // fetch alive.
    static void start(const std::shared_ptr<Core>& core, const Url& url, FetchKind kind, Done done) {
        GLibError error;
        GLibPtr<GUri, g_uri_unref> uri(
            TabAddressRules::isWebPage(url)
                ? g_uri_parse(url.absoluteString().c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), error.out())
                : nullptr);
        if (!uri) {
            logFailure(error, "read an icon's address");
            done(std::nullopt);
            return;
        }
        auto fetch = std::make_shared<Fetch>();
        // Lets member functions make further owners of the fetch. It has to be weak, as a strong
        // pointer to itself would keep the fetch alive for good.
        fetch->self = fetch;
        fetch->core = core;
        fetch->kind = kind;
        fetch->done = std::move(done);
        fetch->message = adoptGObject(soup_message_new_from_uri("GET", uri.get()));
        if (kind == FetchKind::page) {
            soup_message_headers_replace(soup_message_get_request_headers(fetch->message.get()), "Accept",
                                         "text/html,application/xhtml+xml");
            // A page is read for its links once; it has no place in the icon cache on disk.
            soup_message_disable_feature(fetch->message.get(), SOUP_TYPE_CACHE);
        } else {
            // Nor a page a site answers for an icon's address.
            g_signal_connect(fetch->message.get(), "got-headers", G_CALLBACK(+[](SoupMessage* message) {
                                 if (isHTMLResponse(message))
                                     soup_message_disable_feature(message, SOUP_TYPE_CACHE);
                             }),
                             nullptr);
        }
        fetch->cancellable = adoptGObject(g_cancellable_new());
        core->running.insert(fetch->cancellable.get());
        // The session's idle timeout does not stop a server that trickles bytes.
        fetch->deadline.reset(g_timeout_source_new_seconds(requestTimeLimitSeconds));
        using Cancellable = GObjectRef<GCancellable>;
        // The timer holds its own reference to the cancellable, not to the fetch, so an armed
        // timer does not prolong the fetch. Cancelling makes the pending send or read fail, and
        // that failure ends the fetch the usual way.
        g_source_set_callback(
            fetch->deadline.get(),
            [](gpointer data) -> gboolean {
                g_cancellable_cancel(static_cast<Cancellable*>(data)->get());
                return G_SOURCE_REMOVE;
            },
            new Cancellable(fetch->cancellable),
            [](gpointer data) { delete static_cast<Cancellable*>(data); });
        g_source_attach(fetch->deadline.get(), g_main_context_default());
        // The heap copy of the shared pointer is the operation's ownership of the fetch. The
        // callback must reclaim it with take exactly once, or the fetch leaks.
        soup_session_send_async(core->session.get(), fetch->message.get(), G_PRIORITY_DEFAULT,
                                fetch->cancellable.get(), sent, new std::shared_ptr<Fetch>(fetch));
    }

    // Runs when the last callback lets go of the fetch. The stream is closed without the fetch's
    // cancellable, which may already be cancelled, and the close callback uses nothing of the
    // fetch, which is gone by then.
    ~Fetch() {
        if (stream)
            g_input_stream_close_async(
                stream.get(), G_PRIORITY_DEFAULT, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer) {
                    GLibError error;
                    if (!g_input_stream_close_finish(G_INPUT_STREAM(source), result, error.out()))
                        logFailure(error, "close an icon's download");
                },
                nullptr);
        core->running.erase(cancellable.get());
    }

    std::size_t limit() const { return kind == FetchKind::icon ? maximumIconBytes : maximumPageBytes; }

    // Frees the heap holder and moves its ownership into the caller's local variable. Unless the
    // callback starts another read, the fetch is destroyed when it returns.
    static std::shared_ptr<Fetch> take(gpointer data) {
        auto* holder = static_cast<std::shared_ptr<Fetch>*>(data);
        auto fetch = std::move(*holder);
        delete holder;
        return fetch;
    }

    static void sent(GObject* source, GAsyncResult* result, gpointer data) {
        auto fetch = take(data);
        GLibError error;
        // The stream is handed over before its body is read, so the checks below can refuse a
        // response without downloading it.
        fetch->stream = adoptGObject(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
        if (!fetch->stream) {
            logFailure(error, "download an icon");
            return fetch->finish(std::nullopt);
        }
        guint status = soup_message_get_status(fetch->message.get());
        if (status < 200 || status > 299)
            return fetch->finish(std::nullopt);
        SoupMessageHeaders* headers = soup_message_get_response_headers(fetch->message.get());
        // A page read for its links must be one; a page given for an icon (a
        // site that answers every path with its page) is not one, and is
        // left unread.
        if (isHTMLResponse(fetch->message.get()) != (fetch->kind == FetchKind::page))
            return fetch->finish(std::nullopt);
        // The length is 0 when the server declares none, so this is only an early refusal and the
        // count kept while reading still decides. A page is not refused here, since its first part
        // is enough to scan.
        goffset declared = soup_message_headers_get_content_length(headers);
        if (fetch->kind == FetchKind::icon && declared > static_cast<goffset>(maximumIconBytes))
            return fetch->finish(std::nullopt);
        fetch->readMore();
    }

    // Needs a body no larger than the limit, so the subtraction cannot wrap and at least one byte
    // is requested. With exactly 1048576 bytes read it asks for one more: an empty chunk then
    // means the body fits.
    void readMore() {
        // One byte past the limit tells an oversized body from one that fits.
        gsize wanted = std::min<gsize>(readChunkBytes, limit() + 1 - body.bytes.size());
        g_input_stream_read_bytes_async(stream.get(), wanted, G_PRIORITY_DEFAULT, cancellable.get(), read,
                                        new std::shared_ptr<Fetch>(shared()));
    }

    static void read(GObject* source, GAsyncResult* result, gpointer data) {
        auto fetch = take(data);
        GLibError error;
        GLibPtr<GBytes, g_bytes_unref> chunk(
            g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
        if (!chunk) {
            logFailure(error, "read an icon's download");
            return fetch->finish(std::nullopt);
        }
        gsize size = 0;
        auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
        // An empty chunk is the end of the stream. The body may be empty too, which is left to the
        // receiver to judge.
        if (size == 0)
            return fetch->finish(std::move(fetch->body));
        fetch->body.bytes.insert(fetch->body.bytes.end(), bytes, bytes + size);
        // Too much data makes an icon useless, but a page is cut to the limit and marked, so that
        // pageText can forgive a split last character.
        if (fetch->body.bytes.size() > fetch->limit()) {
            if (fetch->kind == FetchKind::icon)
                return fetch->finish(std::nullopt);
            fetch->body.bytes.resize(fetch->limit());
            fetch->body.truncated = true;
            return fetch->finish(std::move(fetch->body));
        }
        fetch->readMore();
    }

    void finish(std::optional<Body> result) {
        if (core->isGone)
            return;
        // Moved out first, so the callback and all it captured are released when this function
        // returns, not when the fetch is destroyed.
        auto callback = std::move(done);
        callback(std::move(result));
    }

    std::shared_ptr<Fetch> shared() { return self.lock(); }

    std::shared_ptr<Core> core;
    FetchKind kind = FetchKind::icon;
    Done done;
    GObjectRef<SoupMessage> message;
    GObjectRef<GInputStream> stream;
    GObjectRef<GCancellable> cancellable;
    // Destroyed together with the fetch, so the timer does not fire for a request that has ended.
    GLibPtr<GSource, destroySource> deadline;
    Body body;
    std::weak_ptr<Fetch> self;
};

// The state of one search, kept alive by the callback that is waiting at the moment. Candidates
// are tried one at a time, in order.
struct FaviconService::Lookup {
    std::shared_ptr<Core> core;
    std::vector<Url> candidates;
    std::size_t next = 0;
    Completion completion;
};

namespace {

// Callers test the result, because an ephemeral session has no cache feature.
GObjectRef<SoupCache> iconCache(SoupSession* session) {
    return refGObject(SOUP_CACHE(soup_session_get_feature(session, SOUP_TYPE_CACHE)));
}

} // namespace

std::shared_ptr<FaviconService> FaviconService::makeStandard() {
    auto session = newSession();
    std::string directory = (Paths::cacheDirectory() / "Favicons").string();
    auto cache = adoptGObject(soup_cache_new(directory.c_str(), SOUP_CACHE_SINGLE_USER));
    soup_cache_set_max_size(cache.get(), 16 * 1024 * 1024);
    // Reads the index left by an earlier run; without it the icons stored on disk would not be
    // found.
    soup_cache_load(cache.get());
    soup_session_add_feature(session.get(), SOUP_SESSION_FEATURE(cache.get()));
    return std::make_shared<FaviconService>(session.get());
}

std::shared_ptr<FaviconService> FaviconService::makeEphemeral() {
    return std::make_shared<FaviconService>(newSession().get());
}

FaviconService::FaviconService(SoupSession* session) : core_(std::make_shared<Core>(session)) {}

FaviconService::~FaviconService() {
    // Set before cancelling, so that a request ending because of the cancellation already finds
    // the flag and calls no completion.
    core_->isGone = true;
    for (GCancellable* cancellable : core_->running)
        g_cancellable_cancel(cancellable);
}

void FaviconService::faviconData(const std::optional<Url>& pageURL, const std::optional<Url>& candidateURL,
                                 Completion completion) {
    lookUp(pageURL, candidateURL, PageLinks::download, std::move(completion));
}

void FaviconService::loadedPageFaviconData(const std::optional<Url>& pageURL,
                                           const std::optional<Url>& candidateURL, Completion completion) {
    lookUp(pageURL, candidateURL, PageLinks::alreadyRead, std::move(completion));
}

void FaviconService::removeStoredIcons() {
    core_->forgetAll();
    if (auto cache = iconCache(core_->session.get())) {
        soup_cache_clear(cache.get());
        // Writes the emptied index at once, so the next start does not load one that lists removed
        // icons.
        soup_cache_dump(cache.get());
    }
}

void FaviconService::lookUp(const std::optional<Url>& pageURL, const std::optional<Url>& candidateURL,
                            PageLinks links, Completion completion) {
    auto lookup = std::make_shared<Lookup>();
    lookup->core = core_;
    lookup->candidates = faviconCandidates(pageURL, candidateURL);
    lookup->completion = std::move(completion);
    // Here the page is read before any address is tried, and its links are added behind
    // "/favicon.ico". With a candidate, or with links already read, this download is skipped.
    if (pageURL && !candidateURL && links == PageLinks::download) {
        discoverIconCandidates(core_, *pageURL, [lookup](std::vector<Url> discovered) {
            lookup->candidates.insert(lookup->candidates.end(), discovered.begin(), discovered.end());
            tryNextCandidate(lookup);
        });
        return;
    }
    // Posted even when the icon is in memory, so that the completion never runs inside the
    // caller's own call.
    DetachedTask::postToMainLoop([lookup] { tryNextCandidate(lookup); });
}

// Each call handles one candidate. A failed download calls it again, and the search ends with the
// first icon or with an empty result once the list is used up.
void FaviconService::tryNextCandidate(const std::shared_ptr<Lookup>& lookup) {
    if (lookup->core->isGone)
        return;
    if (lookup->next >= lookup->candidates.size()) {
        auto completion = std::move(lookup->completion);
        completion(std::nullopt);
        return;
    }
    // The index moves on before the download starts, so a failure continues with the next
    // candidate instead of repeating this one.
    Url url = lookup->candidates[lookup->next++];
    auto cached = lookup->core->cache.find(url.absoluteString());
    if (cached != lookup->core->cache.end()) {
        auto completion = std::move(lookup->completion);
        // The icon is copied into the argument before the completion runs, so the completion may
        // change the cache without harm.
        completion(cached->second);
        return;
    }
    fetchImageData(lookup->core, url, [lookup, key = url.absoluteString()](std::optional<Bytes> bytes) {
        if (!bytes)
            return tryNextCandidate(lookup);
        // Reached only with bytes that decoded, so broken or refused images never enter the memory
        // cache.
        lookup->core->remember(key, *bytes);
        // A disk cache keeps its index only when told to write it.
        if (auto diskCache = iconCache(lookup->core->session.get()))
            soup_cache_dump(diskCache.get());
        auto completion = std::move(lookup->completion);
        completion(std::move(bytes));
    });
}

std::vector<Url> FaviconService::faviconCandidates(const std::optional<Url>& pageURL,
                                                   const std::optional<Url>& candidateURL) {
    std::vector<Url> candidates;
    if (candidateURL)
        candidates.push_back(*candidateURL);
    if (pageURL && pageURL->host() && !pageURL->host()->empty()) {
        // Keeps only scheme, host and port; user name, path and query are left out. A page on port
        // 8443 keeps that port, and without one the -1 makes GLib omit it.
        GLibString text(g_uri_join(G_URI_FLAGS_ENCODED, pageURL->scheme().c_str(), nullptr,
                                   pageURL->host()->c_str(), pageURL->port().value_or(-1), "/favicon.ico",
                                   nullptr, nullptr));
        if (auto origin = text ? Url::parse(text.get()) : std::nullopt)
            candidates.push_back(std::move(*origin));
    }
    // The given candidate may itself be the origin's "/favicon.ico", which would otherwise be
    // tried twice.
    removeRepeats(candidates);
    return candidates;
}

void FaviconService::discoverIconCandidates(const std::shared_ptr<Core>& core, const Url& pageURL,
                                            std::function<void(std::vector<Url>)> done) {
    // Pages with other schemes have nothing to download. The empty answer is posted, so it too
    // arrives after this function has returned.
    if (!pageURL.scheme().starts_with("http")) {
        DetachedTask::postToMainLoop([done = std::move(done)] { done({}); });
        return;
    }
    Fetch::start(core, pageURL, FetchKind::page,
                 [core, pageURL, done = std::move(done)](std::optional<Fetch::Body> body) mutable {
                     if (!body)
                         return done({});
                     // Scanning a large page must not hold up the window.
                     DetachedTask::run<std::vector<Url>>(
                         TaskPriority::userInitiated,
                         [body = std::move(*body), pageURL]() mutable {
                             std::string raw(body.bytes.begin(), body.bytes.end());
                             auto text = pageText(std::move(raw), body.truncated);
                             // Text that cannot be read gives an empty list, not an error, so the
                             // search goes on with the candidates it already has.
                             return text ? iconCandidates(*text, pageURL) : std::vector<Url>{};
                         },
                         [core, done = std::move(done)](std::vector<Url> icons) {
                             // Checked again because the service may have been destroyed while the
                             // page was being scanned.
                             if (!core->isGone)
                                 done(std::move(icons));
                         });
                 });
}

void FaviconService::fetchImageData(const std::shared_ptr<Core>& core, const Url& url,
                                    std::function<void(std::optional<Bytes>)> done) {
    Fetch::start(
        core, url, FetchKind::icon, [core, done = std::move(done)](std::optional<Fetch::Body> body) mutable {
            // A successful response without any bytes counts as a failure, so the search moves on
            // to the next candidate.
            if (!body || body->bytes.empty())
                return done(std::nullopt);
            DetachedTask::run<std::optional<Bytes>>(
                TaskPriority::userInitiated,
                [bytes = std::move(body->bytes)]() mutable { return readableIcon(std::move(bytes)); },
                [core, done = std::move(done)](std::optional<Bytes> icon) {
                    if (!core->isGone)
                        done(std::move(icon));
                });
        });
}

bool FaviconService::isRasterImage(const Bytes& bytes) {
    // The length is checked before any byte is compared, so short or empty input is simply no
    // match.
    auto startsWith = [&](std::string_view signature, std::size_t at = 0) {
        return bytes.size() >= at + signature.size() &&
               std::equal(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    using namespace std::string_view_literals;
    // The sv suffix matters: some signatures contain zero bytes, and a plain C string would end at
    // the first one. In a WebP file four bytes of size stand between the two marks, so the second
    // is sought at offset 8 and at least 12 bytes are needed.
    return startsWith("\x89PNG\r\n\x1a\n"sv) || startsWith("\xff\xd8\xff"sv) || startsWith("GIF87a"sv) ||
           startsWith("GIF89a"sv) || startsWith("\0\0\1\0"sv) || startsWith("BM"sv) ||
           (startsWith("RIFF"sv) && startsWith("WEBP"sv, 8)) || startsWith("II*\0"sv) ||
           startsWith("MM\0*"sv);
}

std::string FaviconService::placeholderSymbol(const std::optional<Url>& pageURL) {
    if (!pageURL || !pageURL->host() || pageURL->host()->empty())
        return "globe";
    std::string host = TypedText::lowercased(*pageURL->host());
    struct Rule {
        const char* fragment;
        const char* symbol;
    };
    static constexpr Rule rules[] = {
        {"github", "chevron.left.forwardslash.chevron.right"},
        {"google", "magnifyingglass"},
        {"apple", "apple.logo"},
        {"localhost", "server.rack"},
    };
    // The fragment may stand anywhere in the host, and the first matching rule wins: a host
    // containing both "google" and "apple" gets the magnifying glass.
    for (const auto& rule : rules)
        if (host.find(rule.fragment) != std::string::npos)
            return rule.symbol;
    return "globe";
}

} // namespace orvane
