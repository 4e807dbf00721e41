#include "platform/SecretServiceKeychain.h"

#include "BuildConfig.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"

#include <libsecret/secret.h>

#include <atomic>
#include <memory>

namespace orvane {

namespace {

constexpr const char* logCategory = "Keychain";

const SecretSchema* itemSchema() {
    static const SecretSchema schema = {
        ORVANE_APP_ID ".Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// The same items, found by their service and account alone. gnome-keyring
// matches the schema's name only in an open keyring, so a search that asks
// for it finds nothing in a locked one: the session there read as none at
// all, and its lookup for unlocking found nothing to unlock.
const SecretSchema* lookupSchema() {
    static const SecretSchema schema = [] {
        SecretSchema copy = *itemSchema();
        copy.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        return copy;
    }();
    return &schema;
}

GHashTable* itemAttributes(const std::string& service, const std::string& account) {
    return secret_attributes_build(itemSchema(), "service", service.c_str(), "account", account.c_str(),
                                   nullptr);
}

// A keyring left locked (the user dismissed its prompt) is told apart from
// one that does not answer.
KeychainStatus statusOf(GError* error) {
    if (!error)
        return KeychainStatus::unavailable;
    KeychainStatus status = g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
                                    g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                                ? KeychainStatus::interactionNotAllowed
                                : KeychainStatus::unavailable;
    g_error_free(error);
    return status;
}

// A Secret Service that let a call time out (an activation that never ends)
// holds every read for D-Bus's whole timeout, 25 seconds of a frozen window
// each: it is not asked again for a while.
constexpr gint64 quietAfterTimeout = 60 * G_USEC_PER_SEC;
std::atomic<gint64> askAgainAt{0};

void noteTimeout(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
        askAgainAt = g_get_monotonic_time() + quietAfterTimeout;
}

// A read never waits for the user (it unlocks nothing), so one that has
// waited this long is waiting on a service that does not answer: another
// read meanwhile would only wait beside it.
constexpr gint64 unansweredAfter = 1500 * G_USEC_PER_SEC / 1000;
// When the read in flight began, 0 with none.
std::atomic<gint64> readInFlightSince{0};

struct ReadInFlight {
    gint64 started = g_get_monotonic_time();
    bool recorded = false;
    ReadInFlight() {
        gint64 none = 0;
        recorded = readInFlightSince.compare_exchange_strong(none, started);
    }
    ~ReadInFlight() {
        if (recorded)
            readInFlightSince = 0;
    }
};

} // namespace

KeychainBackend::Found SecretServiceKeychain::fetch(const std::string& service, const std::string& account) {
    // A keyring that cannot be read reads as holding nothing; the log says why.
    const gint64 now = g_get_monotonic_time();
    if (now < askAgainAt)
        return {};
    if (const gint64 since = readInFlightSince; since != 0 && now - since > unansweredAfter)
        return {};
    ReadInFlight inFlight;
    GLibError error;
    auto secrets = adoptGObject(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    if (!secrets) {
        noteTimeout(error.get());
        error.log(Log::Level::warning, logCategory, "reach the Secret Service");
        return {};
    }
    GLibPtr<GHashTable, g_hash_table_unref> attributes(itemAttributes(service, account));
    // No SECRET_SEARCH_UNLOCK: a locked item stays locked and reads as absent.
    GList* items = secret_service_search_sync(
        secrets.get(), lookupSchema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, error.out());
    noteTimeout(error.get());
    error.log(Log::Level::warning, logCategory, "search the keyring");
    Found found;
    for (GList* entry = items; entry && !found.bytes; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        if (secret_item_get_locked(item)) {
            found.locked = true;
            continue;
        }
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* data = secret_value_get(value, &length);
            found.bytes.emplace(data, length);
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    // An unlocked copy answers for the item, whatever else is locked.
    if (found.bytes)
        found.locked = false;
    return found;
}

namespace {

// Holds a pending call's completion until libsecret answers on the main loop.
struct Pending {
    KeychainCompletion done;

    static gpointer hold(KeychainCompletion done) { return new Pending{std::move(done)}; }
    static void finish(gpointer data, KeychainStatus status) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        if (pending->done)
            pending->done(status);
    }
};

} // namespace

void SecretServiceKeychain::store(const std::string& service, const std::string& account,
                                  const std::string& bytes, KeychainCompletion done) {
    GHashTable* attributes = itemAttributes(service, account);
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
    std::string label = service + " (" + account + ")";
    // Replaces the value of an item with the same attributes, keeping the
    // item. Into a locked keyring, the desktop asks to unlock it meanwhile.
    secret_password_storev_binary(
        itemSchema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            const bool stored = secret_password_store_finish(result, &error);
            Pending::finish(data, stored ? KeychainStatus::success : statusOf(error));
        },
        Pending::hold(std::move(done)));
    secret_value_unref(value);
    g_hash_table_unref(attributes);
}

void SecretServiceKeychain::erase(const std::string& service, const std::string& account,
                                  KeychainCompletion done) {
    GHashTable* attributes = itemAttributes(service, account);
    secret_password_clearv(
        itemSchema(), attributes, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            const bool removed = secret_password_clear_finish(result, &error);
            Pending::finish(data, error     ? statusOf(error)
                                  : removed ? KeychainStatus::success
                                            : KeychainStatus::itemNotFound);
        },
        Pending::hold(std::move(done)));
    g_hash_table_unref(attributes);
}

void SecretServiceKeychain::unlock(const std::string& service, const std::string& account,
                                   KeychainCompletion done) {
    GHashTable* attributes = itemAttributes(service, account);
    // A lookup opens the item's keyring, asking the user when it is locked.
    secret_password_lookupv(
        lookupSchema(), attributes, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            SecretValue* value = secret_password_lookup_binary_finish(result, &error);
            const KeychainStatus status = value   ? KeychainStatus::success
                                          : error ? statusOf(error)
                                                  : KeychainStatus::itemNotFound;
            if (value)
                secret_value_unref(value);
            Pending::finish(data, status);
        },
        Pending::hold(std::move(done)));
    g_hash_table_unref(attributes);
}

} // namespace orvane
