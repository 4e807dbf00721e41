#include "CloudOptions.h"
#include "CloudService.h"
#include "PostgresCloudStorage.h"
#include "ProviderSettings.h"
#include "SqliteCloudStorage.h"

#include "platform/GObjectRef.h"

#include <csignal>
#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace orvane::cloud;

namespace {

StorageWorkers::Factory storageFactory(const CloudOptions& options) {
    if (options.usesPostgreSQL())
        return [url = options.databaseURL] { return std::make_unique<PostgresCloudStorage>(url); };
    auto file = options.dataFolder / "orvane-cloud.sqlite";
    return [file] { return std::make_unique<SqliteCloudStorage>(file); };
}

// The data folder holds password hashes and attempt states: only the
// service's user may enter it or read its files, also those made by an
// earlier version with wider modes.
std::error_code makePrivate(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error)
        return error;
    for (const char* name : {"orvane-cloud.sqlite", "orvane-cloud.sqlite-wal", "orvane-cloud.sqlite-shm"})
        if (fs::exists(folder / name, error))
            fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, error);
    return error;
}

} // namespace

int main(int argc, char** argv) {
    // A client that goes away mid-answer is no reason to end the service.
    std::signal(SIGPIPE, SIG_IGN);
    // Whatever the service makes (the database, its WAL and shared-memory
    // files) is its user's alone.
    umask(077);
    auto options = CloudOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << "orvane-cloud: " << options.error() << "\n";
        return 2;
    }
    if (options->showHelp) {
        std::cout << CloudOptions::helpText();
        return 0;
    }
    std::optional<ProviderSettings> provider;
    if (!options->providerKeyFile.empty()) {
        auto settings = ProviderSettings::read(options->providerKeyFile);
        if (!settings) {
            std::cerr << "orvane-cloud: " << settings.error() << "\n";
            return 2;
        }
        provider = std::move(*settings);
    }
    auto factory = storageFactory(*options);
    // Only SQLite keeps anything there: a service on PostgreSQL run by a
    // system user without a home folder (whose default data folder cannot
    // be made) starts all the same.
    if (!options->usesPostgreSQL()) {
        if (auto error = makePrivate(options->dataFolder)) {
            std::cerr << "orvane-cloud: cannot make the data folder " << options->dataFolder << ": "
                      << error.message() << "\n";
            return 1;
        }
        // Opens the file once up front, so a bad data folder is reported now.
        try {
            factory();
        } catch (const std::exception& failure) {
            std::cerr << "orvane-cloud: " << failure.what() << "\n";
            return 1;
        }
    }
    CloudService service(*options, factory, std::move(provider));
    auto url = service.listen();
    if (!url) {
        std::cerr << "orvane-cloud: " << url.error() << "\n";
        return 1;
    }
    std::cout << "orvane-cloud listening on " << *url << std::endl;

    orvane::GLibPtr<GMainLoop, g_main_loop_unref> loop(g_main_loop_new(nullptr, FALSE));
    auto quit = +[](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGINT, quit, loop.get());
    g_unix_signal_add(SIGTERM, quit, loop.get());
    g_main_loop_run(loop.get());
    return 0;
}
