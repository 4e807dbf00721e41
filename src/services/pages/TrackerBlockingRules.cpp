/*
 * Holds the tracker domains by category and turns them into content-blocking rules. The categories
 * are the one source: blockedTrackerDomains flattens them, encodedRules writes one rule per
 * domain, and digest hashes the resulting text. Both lists are built on first use and stay fixed
 * for the run.
 */
#include "services/pages/TrackerBlockingRules.h"

#include "platform/Localization.h"
#include "platform/Log.h"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace orvane {

const std::vector<TrackerProtectionCategory>& TrackerBlockingRules::protectionCategories() {
    // tr runs only during the first call, so translations must be set up before it. Domains are
    // listed bare, without a scheme or leading dot, as encodedRules adds the part that covers
    // subdomains.
    static const std::vector<TrackerProtectionCategory> categories = {
        {"ad-delivery",
         tr("Ad delivery and exchanges"),
         tr("Networks that auction and serve ads, and follow what you read to target them."),
         {"doubleclick.net",
          "googlesyndication.com",
          "googleadservices.com",
          "adnxs.com",
          "rubiconproject.com",
          "pubmatic.com",
          "openx.net",
          "criteo.com",
          "criteo.net",
          "taboola.com",
          "outbrain.com",
          "adsrvr.org",
          "casalemedia.com",
          "indexww.com",
          "smartadserver.com",
          "amazon-adsystem.com",
          "media.net",
          "yieldmo.com",
          "sharethrough.com",
          "teads.tv",
          "33across.com",
          "adform.net",
          "bidswitch.net"}},
        {"ad-verification",
         tr("Ad verification"),
         tr("Services that re-check every ad impression with heavy scripts."),
         {"doubleverify.com", "adsafeprotected.com", "moatads.com"}},
        {"analytics",
         tr("Analytics and audience tracking"),
         tr("Services that measure audiences and build interest profiles across sites."),
         {"google-analytics.com", "googletagmanager.com", "scorecardresearch.com", "quantserve.com",
          "chartbeat.com", "chartbeat.net", "mixpanel.com", "segment.io", "amplitude.com", "newrelic.com",
          "nr-data.net", "demdex.net", "omtrdc.net", "bluekai.com"}},
        {"session-recording",
         tr("Session recording"),
         tr("Scripts that capture scrolling, typing, and mouse movement while a page is open."),
         {"hotjar.com", "fullstory.com", "mouseflow.com", "clarity.ms"}},
    };
    return categories;
}

const std::vector<std::string>& TrackerBlockingRules::blockedTrackerDomains() {
    // Domains are copied as they stand: one listed in two categories would appear twice and yield
    // two rules.
    static const std::vector<std::string> domains = [] {
        std::vector<std::string> all;
        for (const auto& category : protectionCategories())
            all.insert(all.end(), category.domains.begin(), category.domains.end());
        return all;
    }();
    return domains;
}

std::string TrackerBlockingRules::encodedRules(const std::vector<std::string>& domains) {
    try {
        auto rules = nlohmann::json::array();
        for (const auto& domain : domains) {
            std::string escaped;
            for (char character : domain) {
                // An unescaped dot would match any character. It is the only character escaped, so
                // a domain must hold no other regular expression signs.
                if (character == '.')
                    escaped += "\\";
                escaped += character;
            }
            // For "media.net" the optional group, which must end in a dot, admits "ads.media.net"
            // but not "mymedia.net". The final class wants a slash or a port's colon next, which
            // keeps out "media.net.example". The third-party condition lets the tracker's own site
            // load its own resources.
            rules.push_back({{"trigger",
                              {{"url-filter", "^https?://(.*\\.)?" + escaped + "[/:]"},
                               {"load-type", nlohmann::json::array({"third-party"})}}},
                             {"action", {{"type", "block"}}}});
        }
        // dump throws when a domain is not valid UTF-8; the handler below then returns an empty
        // rule list.
        return rules.dump();
    } catch (const nlohmann::json::exception& failure) {
        // Nothing is blocked then; the log says so.
        Log::error("Trackers", std::string("Could not encode the tracker rules: ") + failure.what());
        return "[]";
    }
}

std::string TrackerBlockingRules::digest(const std::string& encodedRules) {
    // Hashes the exact text, so merely reordering the domains changes the digest as well.
    gchar* text = g_compute_checksum_for_string(G_CHECKSUM_SHA256, encodedRules.data(),
                                                static_cast<gssize>(encodedRules.size()));
    // A null result becomes an empty digest, since a string must not be built from null; g_free
    // accepts null.
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

} // namespace orvane
