#pragma once

#include "RequestChecks.h"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvane::cloud {

// The service's settings: each one an option on the command line and a key of
// the same name in the configuration file; the command line wins.
struct CloudOptions {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8787;
    std::filesystem::path dataFolder;
    // Empty: SQLite in the data folder. Holds a password at times; never logged.
    std::string databaseURL;
    std::filesystem::path tlsCertificate;
    std::filesystem::path tlsKey;
    std::filesystem::path providerKeyFile;
    RequestChecks::Limits requestLimits;
    // Threads that run storage calls, each with its own connection, and
    // threads that write answers without a provider, which never hold those.
    int storageWorkers = 4;
    int answerWorkers = 2;
    // Connections waiting to be accepted; the kernel caps it at
    // net.core.somaxconn.
    int listenBacklog = 4096;
    // A connection with no request under way for this long is closed.
    int idleTimeoutSeconds = 60;
    // The largest request body of the chat and agent calls (the other calls
    // take a few kilobytes at most), and of the request's head.
    std::size_t maxBodyBytes = 32 * 1024 * 1024;
    std::size_t maxHeaderBytes = 32 * 1024;
    // Sign-in attempts opened, anonymous sign-ins and sign-in page posts
    // per client address and minute; 0 allows any number.
    int signInsPerMinute = 60;
    // An anonymous session unused for this long ends.
    std::int64_t anonymousSessionSeconds = 90LL * 24 * 60 * 60;
    bool showHelp = false;

    bool usesTLS() const { return !tlsCertificate.empty(); }
    bool usesPostgreSQL() const { return !databaseURL.empty(); }

    // Options after the program's name; a wrong or missing value is an error
    // text for the user.
    static tl::expected<CloudOptions, std::string> parse(const std::vector<std::string>& arguments);
    static std::string helpText();
};

// The "name = value" lines of a settings file ("#" starts a comment line);
// a line whose name isName refuses is an error that says what was expected.
tl::expected<std::map<std::string, std::string>, std::string>
readSettingsFile(const std::string& path, const std::function<bool(const std::string&)>& isName,
                 const std::string& expected);

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);

} // namespace orvane::cloud
