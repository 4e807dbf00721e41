#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// The real orvane-cloud program, started on 127.0.0.1 with a port the system
// picks and a temporary data folder; optionally over TLS with a certificate
// made for the test (for 127.0.0.1 and localhost). Stopped when it goes.
class CloudServiceProcess {
public:
    struct Options {
        bool tls = false;
        // A postgresql:// address; SQLite in the data folder when absent.
        std::optional<std::string> database;
        // A data folder to use (and keep); a fresh temporary one when empty.
        std::filesystem::path dataFolder;
        std::optional<std::filesystem::path> providerKeyFile;
        // Where the service's standard error (a line per request, warnings)
        // goes; a file in its temporary folder when empty.
        std::filesystem::path logFile;
        // Sign-ins allowed per client address and minute: every test client
        // is 127.0.0.1, so there is no limit unless a test sets one.
        int signInsPerMinute = 0;
        std::vector<std::string> extraArguments;
    };

    CloudServiceProcess();
    explicit CloudServiceProcess(Options options);
    ~CloudServiceProcess();
    CloudServiceProcess(const CloudServiceProcess&) = delete;
    CloudServiceProcess& operator=(const CloudServiceProcess&) = delete;

    // "http(s)://127.0.0.1:<port>/api"
    const std::string& baseURL() const { return baseURL_; }
    std::string url(const std::string& path) const { return baseURL_ + "/" + path; }
    int port() const { return port_; }
    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    // The PEM certificate a client must trust (TLS only).
    const std::filesystem::path& certificateFile() const { return certificate_; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& logFile() const { return logFile_; }
    bool running() const { return pid_ > 0; }

    // Sends the signal and waits for the process to end; its wait status.
    int stop(int signal);

    // The orvane-cloud program of this build.
    static std::string executable();

    // Options for a service that asks the provider at that address, its key
    // file written into the folder; no provider when the address is empty.
    static Options askingProvider(const std::filesystem::path& folder, const std::string& providerURL);

    // A new certificate and key for 127.0.0.1 and localhost, made in the
    // folder, which the caller owns: nothing outlives the test that made it.
    struct Certificate {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };
    static Certificate testCertificate(const std::filesystem::path& folder);

private:
    Options options_;
    std::filesystem::path temporary_;
    std::filesystem::path dataFolder_;
    std::filesystem::path certificate_;
    std::filesystem::path logFile_;
    std::string baseURL_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace orvane::testing
