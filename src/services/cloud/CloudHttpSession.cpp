/*
 * Hands out libsoup sessions from a process-wide cache keyed by trust file path and whole seconds
 * of time limit, so calls that agree on both share one session. The short overload takes the path
 * from the current endpoints and forwards to the long one, which does lookup, setup and storing
 * under one lock. The map keeps its own reference, so callers get a borrowed pointer.
 */
#include "services/cloud/CloudHttpSession.h"

#include "BuildConfig.h"
#include "platform/GObjectRef.h"
#include "platform/OfflineTestMode.h"
#include "services/cloud/CloudEndpoints.h"

#include <libsoup/soup.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace orvane::CloudHttpSession {

SoupSession* shared(std::chrono::seconds timeLimit, GError** error) {
    return shared(timeLimit, CloudEndpoints::current().trustedCertificates, error);
}

SoupSession* shared(std::chrono::seconds timeLimit, const std::filesystem::path& trustedCertificates,
                    GError** error) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, long>, GObjectRef<SoupSession>> sessions;
    std::string trust = trustedCertificates.string();
    std::lock_guard lock(mutex);
    auto key = std::make_pair(trust, static_cast<long>(timeLimit.count()));
    if (auto found = sessions.find(key); found != sessions.end())
        return found->second.get();
    // The time limit holds for connecting and for each wait for the server.
    auto session = adoptGObject(soup_session_new_with_options(
        "timeout", static_cast<guint>(timeLimit.count()), "user-agent", "Orvane/" ORVANE_VERSION, nullptr));
    OfflineTestMode::apply(session.get());
    if (!trust.empty()) {
        auto database = adoptGObject(g_tls_file_database_new(trust.c_str(), error));
        if (!database)
            return nullptr;
        soup_session_set_tls_database(session.get(), database.get());
    }
    // Stored only after the trust file has loaded: a failed load leaves no entry, so the next call
    // tries the file again.
    return (sessions[key] = std::move(session)).get();
}

} // namespace orvane::CloudHttpSession
