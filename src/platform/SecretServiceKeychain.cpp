#include "platform/SecretServiceKeychain.h"

#include "BuildConfig.h"

#include <libsecret/secret.h>

namespace orvane {

namespace {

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

GHashTable* itemAttributes(const std::string& service, const std::string& account) {
    return secret_attributes_build(itemSchema(), "service", service.c_str(), "account", account.c_str(),
                                   nullptr);
}

KeychainStatus statusOf(GError* error) {
    KeychainStatus status = g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)
                                ? KeychainStatus::interactionNotAllowed
                                : KeychainStatus::unavailable;
    g_error_free(error);
    return status;
}

} // namespace

std::optional<std::string> SecretServiceKeychain::fetch(const std::string& service,
                                                        const std::string& account) {
    GError* error = nullptr;
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!secrets) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GHashTable* attributes = itemAttributes(service, account);
    // No SECRET_SEARCH_UNLOCK: a locked item stays locked and reads as absent.
    GList* items = secret_service_search_sync(
        secrets, itemSchema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(secrets);
    g_clear_error(&error);
    std::optional<std::string> bytes;
    for (GList* entry = items; entry && !bytes; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        if (secret_item_get_locked(item))
            continue;
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* data = secret_value_get(value, &length);
            bytes.emplace(data, length);
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    return bytes;
}

KeychainStatus SecretServiceKeychain::store(const std::string& service, const std::string& account,
                                            const std::string& bytes) {
    GError* error = nullptr;
    GHashTable* attributes = itemAttributes(service, account);
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
    std::string label = service + " (" + account + ")";
    // Replaces the value of an item with the same attributes, keeping the item.
    gboolean stored = secret_password_storev_binary_sync(itemSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                         label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (!stored)
        return statusOf(error);
    return KeychainStatus::success;
}

KeychainStatus SecretServiceKeychain::erase(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    GHashTable* attributes = itemAttributes(service, account);
    gboolean removed = secret_password_clearv_sync(itemSchema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error)
        return statusOf(error);
    return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

} // namespace orvane
