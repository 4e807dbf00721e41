/*
 * Loads the provider's key and URL from a settings file and refuses the file unless both can be
 * used. The checks run from file permissions through parsing to the key and the URL, and the first
 * failure is returned as a message for the operator.
 */
#include "ProviderSettings.h"

#include "CloudOptions.h"

#include "platform/GObjectRef.h"

#include <glib.h>
#include <sys/stat.h>

namespace orvane::cloud {

tl::expected<ProviderSettings, std::string> ProviderSettings::read(const std::filesystem::path& file) {
    // Like ssh with a private key: a key others may read is not used.
    struct stat status {};
    // Mode 0640 is refused and 0600 passes. When stat fails the check is skipped, and opening the
    // file is left to readSettingsFile.
    if (::stat(file.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return tl::unexpected(file.string() +
                              " can be read by other users; make it readable by the service's user only "
                              "(chmod 600 " +
                              file.string() + ")");
    auto lines = readSettingsFile(
        file.string(), [](const std::string& name) { return name == "key" || name == "url"; },
        "\"key = ...\" or \"url = ...\"");
    if (!lines)
        return tl::unexpected(lines.error());
    ProviderSettings settings;
    if (auto key = lines->find("key"); key != lines->end())
        settings.key = key->second;
    if (auto url = lines->find("url"); url != lines->end())
        settings.baseURL = url->second;
    if (settings.key.empty())
        return tl::unexpected(file.string() + " holds no \"key = ...\" line");
    while (!settings.baseURL.empty() && settings.baseURL.back() == '/')
        settings.baseURL.pop_back();
    GLibPtr<GUri, g_uri_unref> uri(g_uri_parse(settings.baseURL.c_str(), G_URI_FLAGS_NONE, nullptr));
    bool acceptable = false;
    if (uri) {
        std::string scheme = g_uri_get_scheme(uri.get());
        const char* host = g_uri_get_host(uri.get());
        // Plain http would send the key unencrypted, hence loopback only. The host must also be
        // present and not empty.
        acceptable = host && *host && (scheme == "https" || (scheme == "http" && isLoopbackHost(host)));
    }
    if (!acceptable)
        return tl::unexpected(file.string() +
                              ": the provider's url must be https (or http on a loopback address)");
    return settings;
}

} // namespace orvane::cloud
