/*
 * Answers HTTP requests on a loopback port with generated pages, small images and an optional
 * video. A single handler picks the reply from the request path, and everything runs from main
 * loop callbacks, so replies go out only while that loop turns. A page's HTML leads the client to
 * ask for its images and then for its onload address, which is counted here. Image requests of
 * slow pages are parked and finished by a timer; the other replies are set before the handler
 * returns.
 */
#include "window/PageServer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvane::bench {

namespace {

constexpr int imagesPerPage = 8;
// Image i of a slow page is answered (i + 1) * 300 ms after its request arrives: image 0 after 300
// ms, image 7 after 2400 ms.
constexpr int slowImageStepMs = 300;

// A 1 by 1 GIF.
constexpr unsigned char pixel[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04,
                                   0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                   0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// The load event waits for the images, so the onload fetch of a slow page comes only after its
// last held image. Page and image numbers are both in each image address, which lets the handler
// tell slow pages apart.
std::string pageBody(int page) {
    std::string body = "<!doctype html><title>Bench page " + std::to_string(page) +
                       "</title><body onload=\"fetch('/onload/" + std::to_string(page) + "')\"><h1>Page " +
                       std::to_string(page) + "</h1>";
    for (int paragraph = 0; paragraph < 20; ++paragraph)
        body += "<p>A paragraph of ordinary text, long enough to wrap once or twice in a window of the "
                "usual width, as an article's paragraphs do.</p>";
    for (int image = 0; image < imagesPerPage; ++image)
        body += "<img width=40 height=40 src=\"/image/" + std::to_string(page) + "/" + std::to_string(image) +
                "\">";
    return body + "</body>";
}

void respondWithPage(SoupServerMessage* message, const std::string& body) {
    soup_server_message_set_status(message, 200, nullptr);
    // The body is copied because callers pass temporaries that are gone before libsoup writes the
    // reply.
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

void respondWithPixel(SoupServerMessage* message) {
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "image/gif", SOUP_MEMORY_STATIC,
                                     reinterpret_cast<const char*>(pixel), sizeof pixel);
}

// An image held back; answered later unless its client went away first.
struct HeldImage {
    SoupServerMessage* message;
    bool gone = false;
};

} // namespace

PageServer::PageServer() {
    server_ = soup_server_new(nullptr, nullptr);
    // A null path makes this the handler for every address. It keeps a plain pointer to this
    // object.
    soup_server_add_handler(server_, nullptr, &PageServer::handle, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, so the real number has to be read back from the
    // server's address below.
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::fprintf(stderr, "the page server could not listen: %s\n", error->message);
        std::abort();
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

PageServer::~PageServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

std::string PageServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string PageServer::pagesPrefix() const {
    return origin() + "/page/";
}

std::string PageServer::textPagesPrefix() const {
    return origin() + "/text/";
}

std::string PageServer::textPage(int page) {
    const std::string name = "Page " + std::to_string(page);
    return "<!doctype html><title>" + name + "</title><h1>" + name +
           "</h1><p>A page of text, as a page of a Space would show.</p>";
}

void PageServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                        gpointer data) {
    auto* self = static_cast<PageServer*>(data);
    const std::string route = path;
    int page = 0, image = 0;
    // The number must directly follow the prefix; a path without one falls through to the later
    // routes and ends as 404.
    if (std::sscanf(path, "/page/%d", &page) == 1) {
        respondWithPage(message, pageBody(page));
    } else if (std::sscanf(path, "/text/%d", &page) == 1) {
        respondWithPage(message, PageServer::textPage(page));
    } else if (std::sscanf(path, "/image/%d/%d", &page, &image) == 2) {
        if (!isSlow(page)) {
            respondWithPixel(message);
            return;
        }
        // The extra reference keeps the message valid until the timer fires, even if the client
        // disconnects first.
        auto* held = new HeldImage{SOUP_SERVER_MESSAGE(g_object_ref(message))};
        g_signal_connect_swapped(message, "disconnected",
                                 G_CALLBACK(+[](HeldImage* image) { image->gone = true; }), held);
        // Without the pause libsoup would send the reply as soon as the handler returns, before
        // the image is set.
        soup_server_message_pause(message);
        g_timeout_add((image + 1) * slowImageStepMs,
                      +[](gpointer pointer) -> gboolean {
                          auto* held = static_cast<HeldImage*>(pointer);
                          // Disconnected before the delete below, so a later signal cannot reach
                          // freed memory.
                          g_signal_handlers_disconnect_by_data(held->message, held);
                          if (!held->gone) {
                              respondWithPixel(held->message);
                              soup_server_message_unpause(held->message);
                          }
                          g_object_unref(held->message);
                          delete held;
                          return G_SOURCE_REMOVE;
                      },
                      held);
    } else if (route == "/video") {
        respondWithPage(message, "<!doctype html><title>Video</title><body style='margin:0'>"
                                 "<video autoplay loop style='width:640px;height:360px' src='/video.webm'>"
                                 "</video></body>");
    } else if (route == "/video.webm" && !self->video_.empty()) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "video/webm", SOUP_MEMORY_COPY, self->video_.data(),
                                         self->video_.size());
    } else if (route.rfind("/onload/", 0) == 0) {
        // Counts requests, not distinct pages: a page loaded twice adds two.
        ++self->onloads_;
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "ok", 2);
    } else {
        soup_server_message_set_status(message, 404, nullptr);
    }
}

} // namespace orvane::bench
