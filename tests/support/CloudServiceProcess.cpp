/*
 * Runs the service program as a child process for a test. The constructor prepares a temporary
 * folder, builds the command line from the options, spawns the child and blocks until its first
 * output line tells the address it listens on. Standard output serves as that ready signal, while
 * standard error goes to a log file that is quoted when the start fails. The process id marks
 * whether there is a child to signal and collect; stopping clears it, and the destructor stops a
 * remaining child before it removes the temporary folder.
 */
#include "support/CloudServiceProcess.h"

#include "support/TestEnvironment.h"

#include <glib.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::testing {

namespace {

std::filesystem::path makeTemporaryFolder(const char* name) {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
    // and it holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

// Reads the service's first line ("orvane-cloud listening on URL"), waiting
// at most the given time.
std::string readReadyLine(int fd, int timeoutMilliseconds) {
    std::string line;
    // The monotonic clock counts microseconds: 20000 ms become 20,000,000. Each wait below gets
    // just what is left until this deadline, so output that trickles in cannot extend the total.
    auto deadline = g_get_monotonic_time() + gint64{timeoutMilliseconds} * 1000;
    while (line.find('\n') == std::string::npos) {
        int left = static_cast<int>((deadline - g_get_monotonic_time()) / 1000);
        if (left <= 0)
            break;
        pollfd waiting{fd, POLLIN, 0};
        // A timeout or an interrupted wait goes back to the deadline check, which decides whether
        // to go on.
        if (poll(&waiting, 1, left) <= 0)
            continue;
        char buffer[256];
        ssize_t got = read(fd, buffer, sizeof buffer);
        // End of output means the child closed it, usually by exiting, so waiting longer is
        // pointless.
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    // Without a newline, find gives npos and the partial text is returned; the caller's prefix
    // check then judges it.
    return line.substr(0, line.find('\n'));
}

} // namespace

CloudServiceProcess::Options CloudServiceProcess::askingProvider(const std::filesystem::path& folder,
                                                                 const std::string& providerURL) {
    Options options;
    if (providerURL.empty())
        return options;
    writeFile(folder / "provider.conf", "key = sk-test-standin\nurl = " + providerURL + "\n");
    options.providerKeyFile = folder / "provider.conf";
    return options;
}

std::string CloudServiceProcess::executable() {
    return ORVANE_CLOUD_EXECUTABLE;
}

CloudServiceProcess::Certificate CloudServiceProcess::testCertificate(const std::filesystem::path& folder) {
    Certificate files{folder / "certificate.pem", folder / "key.pem"};
    // GLib splits this line by shell quoting rules but starts no shell; the single quotes keep a
    // path with spaces in one argument.
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                          "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
                          files.key.string() + "' -out '" + files.certificate.string() + "'";
    gint status = 0;
    GError* error = nullptr;
    gchar* standardError = nullptr;
    // There are two ways to fail: openssl cannot be started, which sets error, or it exits with a
    // failure, which leaves error null and its explanation in standardError.
    if (!g_spawn_command_line_sync(command.c_str(), nullptr, &standardError, &status, &error) ||
        !g_spawn_check_wait_status(status, nullptr)) {
        std::string message = error ? error->message : (standardError ? standardError : "openssl failed");
        g_clear_error(&error);
        g_free(standardError);
        throw std::runtime_error("cannot make a test certificate: " + message);
    }
    g_free(standardError);
    return files;
}

CloudServiceProcess::CloudServiceProcess() : CloudServiceProcess(Options{}) {}

CloudServiceProcess::CloudServiceProcess(Options options) : options_(std::move(options)) {
    // Made first, because the default data folder, the certificate and the default log all go
    // inside it.
    temporary_ = makeTemporaryFolder("orvane-cloud-test");
    dataFolder_ = options_.dataFolder.empty() ? temporary_ / "data" : options_.dataFolder;
    // Port 0 lets the system pick a free port, so tests can run side by side; the ready line tells
    // which one it was.
    std::vector<std::string> arguments = {executable(), "--listen", "127.0.0.1:0", "--data",
                                          dataFolder_.string()};
    if (options_.tls) {
        const auto files = testCertificate(temporary_);
        certificate_ = files.certificate;
        arguments.insert(arguments.end(),
                         {"--tls-certificate", files.certificate.string(), "--tls-key", files.key.string()});
    }
    if (options_.database)
        arguments.insert(arguments.end(), {"--database", *options_.database});
    if (options_.providerKeyFile) {
        // As an operator keeps it: the service refuses a key others may read.
        std::filesystem::permissions(*options_.providerKeyFile,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
        arguments.insert(arguments.end(), {"--provider-key-file", options_.providerKeyFile->string()});
    }
    arguments.insert(arguments.end(), {"--sign-ins-per-minute", std::to_string(options_.signInsPerMinute)});
    arguments.insert(arguments.end(), options_.extraArguments.begin(), options_.extraArguments.end());

    // These pointers lead into the strings of arguments, which must not change from here until the
    // spawn. The null entry ends the list.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GPid child = 0;
    int output = -1;
    logFile_ = options_.logFile.empty() ? temporary_ / "service.log" : options_.logFile;
    int log = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Without G_SPAWN_DO_NOT_REAP_CHILD the process would not be left for stop to collect with
    // waitpid.
    bool spawned = g_spawn_async_with_pipes_and_fds(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                    nullptr, nullptr, -1, -1, log, nullptr, nullptr, 0,
                                                    &child, nullptr, &output, nullptr, &error);
    // The child has its own copy of the descriptor, so the parent's is closed whether or not the
    // spawn worked.
    if (log >= 0)
        close(log);
    if (!spawned) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot start orvane-cloud: " + message);
    }
    // Set before the wait for the ready line, so that stop can end a child that never becomes
    // ready.
    pid_ = child;
    std::string line = readReadyLine(output, 20000);
    close(output);
    const std::string prefix = "orvane-cloud listening on ";
    if (line.rfind(prefix, 0) != 0) {
        // The destructor does not run when a constructor throws, so the child is ended here. Doing
        // it before reading the log also means that nothing more is being written to it.
        stop(SIGKILL);
        std::ifstream log(logFile_);
        std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        throw std::runtime_error("orvane-cloud did not start (it said \"" + line + "\"" +
                                 (said.empty() ? "" : " and \"" + said + "\"") + ")");
    }
    baseURL_ = line.substr(prefix.size());
    auto colon = baseURL_.rfind(':');
    port_ = std::stoi(baseURL_.substr(colon + 1));
}

CloudServiceProcess::~CloudServiceProcess() {
    if (running())
        stop(SIGTERM);
    // Only the temporary folder goes; a data folder or log file that the options placed elsewhere
    // stays. The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(temporary_, ignored);
}

int CloudServiceProcess::stop(int signal) {
    // A repeated call finds no child and returns 0, which is not a status collected from a
    // process.
    if (pid_ <= 0)
        return 0;
    ::kill(pid_, signal);
    int status = 0;
    // Bounded: a service that ignores SIGTERM for 10 s is killed.
    for (int i = 0; i < 1000; ++i) {
        // With WNOHANG the call gives 0 while the child runs and its id once it has ended. That
        // also reaps it, after which the system may reuse the id, so pid_ is cleared at once and
        // no later signal can hit a stranger.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be ignored, so this wait may block.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

} // namespace orvane::testing
