#include "CloudOptions.h"
#include "CloudService.h"
#include "PostgresCloudStorage.h"
#include "ProviderSettings.h"
#include "SqliteCloudStorage.h"

#include <csignal>
#include <glib-unix.h>
#include <glib.h>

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

} // namespace

int main(int argc, char** argv) {
    // A client that goes away mid-answer is no reason to end the service.
    std::signal(SIGPIPE, SIG_IGN);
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
    std::error_code error;
    std::filesystem::create_directories(options->dataFolder, error);
    if (error) {
        std::cerr << "orvane-cloud: cannot make the data folder " << options->dataFolder << ": "
                  << error.message() << "\n";
        return 1;
    }
    auto factory = storageFactory(*options);
    if (!options->usesPostgreSQL()) {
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

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = +[](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
