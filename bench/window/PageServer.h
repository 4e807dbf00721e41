#pragma once

#include <libsoup/soup.h>

#include <string>
#include <utility>

namespace orvane::bench {

// Pages on 127.0.0.1 for the benchmarks that load many tabs, served on the
// default main context. Page n is small, with a title and eight images; on
// a slow page (every fourth) the images arrive one after another over about
// two and a half seconds, so its load reports progress a while before it
// finishes. Each page fetches /onload/n once loaded. Text page n is a
// heading and a line of text, nothing to fetch. The video page plays the
// WebM file given to serveVideo, at 640 by 360, over and over.
class PageServer {
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string pageURL(int page) const { return pagesPrefix() + std::to_string(page); }
    // The address of every page, less its number.
    std::string pagesPrefix() const;
    std::string textPageURL(int page) const { return textPagesPrefix() + std::to_string(page); }
    // The address of every text page, less its number.
    std::string textPagesPrefix() const;
    static std::string textPage(int page);
    static bool isSlow(int page) { return page % 4 == 3; }
    void serveVideo(std::string webm) { video_ = std::move(webm); }
    std::string videoPageURL() const { return origin() + "/video"; }
    // Pages whose onload has reached the server so far.
    int onloads() const { return onloads_; }

private:
    std::string origin() const;
    static void handle(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);

    SoupServer* server_ = nullptr;
    int port_ = 0;
    int onloads_ = 0;
    std::string video_;
};

} // namespace orvane::bench
