/*
 * Turns the command line and an optional settings file into CloudOptions, or into the text of the
 * first refusal. CloudOptions::parse first gathers names and values from both sources into one
 * map, the command line laid over the file, and then passes each entry through the same apply, so
 * a setting obeys the same rules wherever it was written. Checks that weigh one setting against
 * another, such as the address against the certificate, come last, when all values are in place.
 * Nothing is opened or connected here except the settings file.
 */
#include "CloudOptions.h"

#include "platform/GObjectRef.h"
#include "platform/UnicodeText.h"

#include <gio/gio.h>
#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace orvane::cloud {

namespace {

// Converts to a tl::expected of whatever value type the caller returns, so one helper serves
// functions that yield nothing, a number, a map or the options.
tl::unexpected<std::string> refuse(std::string text) {
    return tl::unexpected<std::string>(std::move(text));
}

// Names accepted both after "--" and in the settings file. A new one also needs a branch in apply,
// which returns success for a name it has no branch for. "config" is left out, so a settings file
// cannot name another.
const char* const settingNames[] = {"listen",
                                    "data",
                                    "database",
                                    "tls-certificate",
                                    "tls-key",
                                    "provider-key-file",
                                    "message-limit",
                                    "context-limit",
                                    "storage-workers",
                                    "answer-workers",
                                    "listen-backlog",
                                    "idle-timeout",
                                    "max-body-size",
                                    "max-header-size",
                                    "sign-ins-per-minute",
                                    "anonymous-session-lifetime"};

bool isSettingName(const std::string& name) {
    for (const char* known : settingNames)
        if (name == known)
            return true;
    return false;
}

// Splits the address from the port and checks both before it touches the options, so a refused
// value leaves them as they were.
tl::expected<void, std::string> applyListen(CloudOptions& options, const std::string& value) {
    std::string host;
    std::string port;
    if (!value.empty() && value[0] == '[') {
        // Brackets set an IPv6 address apart from its port: in "[::1]:8787" the "]:" is at 4, so
        // the host is the 3 characters from 1, "::1", and the port starts at 6.
        auto close = value.find("]:");
        if (close == std::string::npos)
            return refuse("--listen wants ADDRESS:PORT, for example 127.0.0.1:8787 or [::1]:8787");
        host = value.substr(1, close - 1);
        port = value.substr(close + 2);
    } else {
        auto colon = value.rfind(':');
        // With a second colon outside brackets, as in "::1:8787", nothing tells where the address
        // ends, so it is refused rather than guessed.
        if (colon == std::string::npos || value.find(':') != colon)
            return refuse("--listen wants ADDRESS:PORT, for example 127.0.0.1:8787 or [::1]:8787");
        host = value.substr(0, colon);
        port = value.substr(colon + 1);
    }
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    // An empty port needs its own test: strtol gives 0 for it and stops at the end of the text,
    // which would pass as port 0. A number too large for long comes back as the largest long and
    // fails the range.
    if (host.empty() || port.empty() || *end != '\0' || number < 0 || number > 65535)
        return refuse("--listen wants ADDRESS:PORT with a port from 0 to 65535");
    // The test looks at the spelling and resolves nothing, so "localhost" is the one name that
    // gets through.
    if (host != "localhost" && !g_hostname_is_ip_address(host.c_str()))
        return refuse("--listen wants a numeric address (or localhost), not " + host);
    options.listenHost = host;
    options.listenPort = static_cast<int>(number);
    return {};
}

// A whole number from 1 to the largest the setting takes.
tl::expected<long long, std::string> count(const std::string& name, const std::string& value,
                                           long long largest) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this one's.
    errno = 0;
    long long number = std::strtoll(value.c_str(), &end, 10);
    // Text after the digits is refused, so these settings take no unit: "100k" stops at the k.
    // Text without digits leaves the end at its first character and fails the same way.
    if (errno != 0 || *end != '\0' || number < 1 || number > largest)
        return refuse("--" + name + " wants a whole number from 1 to " + std::to_string(largest));
    return number;
}

// A whole number from low to high, with an optional unit from `units`
// ("k" = 1024, "d" = 86400, ...) that multiplies it.
std::optional<std::int64_t> parseAmount(const std::string& text, std::int64_t low, std::int64_t high,
                                        const std::map<char, std::int64_t>& units) {
    char* end = nullptr;
    errno = 0;
    long long number = std::strtoll(text.c_str(), &end, 10);
    // With no digits the end stays at the start, so a bare "k" is refused here instead of being
    // read as 0 with a unit.
    if (end == text.c_str() || errno != 0 || number < 0)
        return std::nullopt;
    std::int64_t unit = 1;
    if (*end != '\0') {
        auto found = units.find(static_cast<char>(g_ascii_tolower(*end)));
        // One letter of either case may follow the digits and must be the last character: with the
        // time units "2m" is 120, while "2min" is refused. An empty map refuses every letter.
        if (found == units.end() || end[1] != '\0')
            return std::nullopt;
        unit = found->second;
    }
    // Dividing the limit first keeps the product from overflowing, as it is computed only once it
    // is known to fit. With a high of 4 GiB, "4g" gives 4 > 4, which is false, and passes; "5g"
    // stops here. The low end is checked on the product: "63k" is 64512, below a low of 65536.
    if (number > high / unit || number * unit < low)
        return std::nullopt;
    return number * unit;
}

// Keys are lower case because parseAmount lowers the letter before it looks it up. The same "m"
// means 1048576 bytes here and 60 seconds in the map below, so each setting must be given the
// right one.
const std::map<char, std::int64_t> byteUnits = {{'k', 1024}, {'m', 1024 * 1024}, {'g', 1024 * 1024 * 1024}};
const std::map<char, std::int64_t> timeUnits = {{'s', 1}, {'m', 60}, {'h', 60 * 60}, {'d', 24 * 60 * 60}};

// Calls the setter only with an amount inside the range. The wanted text ends the refusal and
// repeats the range in words, so it has to be changed along with low and high.
tl::expected<void, std::string> applyAmount(const std::string& name, const std::string& value,
                                            std::int64_t low, std::int64_t high,
                                            const std::map<char, std::int64_t>& units, const char* wanted,
                                            const std::function<void(std::int64_t)>& set) {
    auto amount = parseAmount(value, low, high, units);
    if (!amount)
        return refuse("--" + name + " wants " + wanted);
    set(*amount);
    return {};
}

// A path as an operator writes it in the configuration file or after
// "--data=", where no shell turns "~/" into the home folder: the service
// would keep its data in a folder named "~" below wherever it was started.
std::string expandingHome(const std::string& path) {
    // Another user's home, as in "~ann/data", is left as written. Dropping just the "~" keeps the
    // slash, so "~/x" becomes the home folder followed by "/x".
    if (path == "~" || path.rfind("~/", 0) == 0)
        return std::string(g_get_home_dir()) + path.substr(1);
    return path;
}

// Stores one setting, from either source, in its field. The caller has already checked the name.
// No branch reads what another has set, so the order of the calls does not change the result.
tl::expected<void, std::string> apply(CloudOptions& options, const std::string& name,
                                      const std::string& value) {
    // Covers "--data=" on the command line and "data =" in the file alike, so an empty value is
    // refused and does not quietly mean the default.
    if (value.empty())
        return refuse("--" + name + " needs a value");
    if (name == "listen")
        return applyListen(options, value);
    if (name == "data")
        options.dataFolder = expandingHome(value);
    else if (name == "database")
        options.databaseURL = value;
    else if (name == "tls-certificate")
        options.tlsCertificate = expandingHome(value);
    else if (name == "tls-key")
        options.tlsKey = expandingHome(value);
    else if (name == "provider-key-file")
        options.providerKeyFile = expandingHome(value);
    else if (name == "message-limit" || name == "context-limit") {
        // The bound also keeps the casts below from losing anything: a thousand million fits
        // std::size_t, and the 256 of the worker counts fits int.
        auto limit = count(name, value, 1'000'000'000);
        if (!limit)
            return tl::unexpected(limit.error());
        (name == "message-limit" ? options.requestLimits.message : options.requestLimits.context) =
            static_cast<std::size_t>(*limit);
    } else if (name == "storage-workers" || name == "answer-workers") {
        auto threads = count(name, value, 256);
        if (!threads)
            return tl::unexpected(threads.error());
        (name == "storage-workers" ? options.storageWorkers : options.answerWorkers) =
            static_cast<int>(*threads);
    } else if (name == "listen-backlog")
        return applyAmount(name, value, 1, 65535, {}, "a number of connections from 1 to 65535",
                           [&](std::int64_t n) { options.listenBacklog = static_cast<int>(n); });
    else if (name == "idle-timeout")
        return applyAmount(name, value, 1, 24 * 60 * 60, timeUnits, "a time from 1s to 1d, such as 60s or 2m",
                           [&](std::int64_t n) { options.idleTimeoutSeconds = static_cast<int>(n); });
    else if (name == "max-body-size")
        return applyAmount(name, value, 64 * 1024, std::int64_t{4} * 1024 * 1024 * 1024, byteUnits,
                           "a size from 64K to 4G, such as 32M",
                           [&](std::int64_t n) { options.maxBodyBytes = static_cast<std::size_t>(n); });
    else if (name == "max-header-size")
        // libsoup stops reading a head past 64 KiB; below that the service
        // answers 431 itself.
        return applyAmount(name, value, 4 * 1024, 60 * 1024, byteUnits, "a size from 4K to 60K, such as 32K",
                           [&](std::int64_t n) { options.maxHeaderBytes = static_cast<std::size_t>(n); });
    else if (name == "sign-ins-per-minute")
        return applyAmount(name, value, 0, 1'000'000, {}, "a number (0 for no limit)",
                           [&](std::int64_t n) { options.signInsPerMinute = static_cast<int>(n); });
    else if (name == "anonymous-session-lifetime")
        return applyAmount(name, value, 1, std::int64_t{10} * 365 * 24 * 60 * 60, timeUnits,
                           "a time such as 90d, 12h or 30s",
                           [&](std::int64_t n) { options.anonymousSessionSeconds = n; });
    return {};
}

// Why libpq cannot read a PostgreSQL address, or none when it can. Its text
// may quote the address or a piece of it: a quote holding the password is
// left out.
std::optional<std::string> unreadablePostgresAddress(const std::string& url) {
    // PQconninfoParse only reads the text and connects to nothing. Its message is libpq's to free,
    // so it is copied before PQfreemem, and it stays null when memory ran out.
    char* error = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(url.c_str(), &error)) {
        PQconninfoFree(options);
        return std::nullopt;
    }
    std::string text = error ? error : "out of memory";
    PQfreemem(error);
    std::string password;
    // Relies on the address holding "://", which the caller has checked.
    auto authority = url.find("://") + 3;
    auto at = url.substr(0, url.find_first_of("/?", authority)).rfind('@');
    if (at != std::string::npos && at > authority) {
        auto colon = url.find(':', authority);
        if (colon < at)
            password = url.substr(colon + 1, at - colon - 1);
    }
    std::string said;
    for (std::size_t from = 0; from < text.size();) {
        auto open = text.find('"', from);
        // When there is no opening quote, close becomes npos as well, so one test below ends the
        // walk for both cases.
        auto close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos) {
            said += text.substr(from);
            break;
        }
        std::string quoted = text.substr(open, close - open + 1);
        // The test for an empty password matters: find would report it inside every quote, and all
        // of them would be blanked. Other quotes are kept, as they show the operator what libpq
        // stumbled on.
        said += text.substr(from, open - from) +
                (!password.empty() && quoted.find(password) != std::string::npos ? "\"…\"" : quoted);
        from = close + 1;
    }
    return UnicodeText::trimmingWhitespaceAndNewlines(said);
}

// An empty XDG_DATA_HOME counts as unset. With HOME unset too, the folder lies below the directory
// the service was started in.
std::filesystem::path defaultDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "orvane-cloud";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local/share/orvane-cloud";
}

} // namespace

// Reads "name = value" lines into a map and leaves the values unjudged. The caller decides which
// names exist through isName and ends the refusal with expected. Refusals about a line give the
// path and line number.
tl::expected<std::map<std::string, std::string>, std::string>
readSettingsFile(const std::string& path, const std::function<bool(const std::string&)>& isName,
                 const std::string& expected) {
    // A folder opens as a file would and reads as an empty one: the service
    // would start on every default, away from the operator's database.
    std::error_code error;
    // With an error code given, a path that does not exist is simply not a folder, and the open
    // below refuses it.
    if (std::filesystem::is_directory(path, error))
        return refuse("cannot read " + path + ": it is a folder, not a file of settings");
    std::ifstream file(path);
    if (!file)
        return refuse("cannot read " + path);
    std::map<std::string, std::string> settings;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        // Counted before blank lines and comments are skipped, so the number in a refusal is the
        // one an editor shows.
        ++number;
        line = UnicodeText::trimmingWhitespaceAndNewlines(line);
        if (line.empty() || line[0] == '#')
            continue;
        auto equals = line.find('=');
        std::string key = equals == std::string::npos
                              ? line
                              : UnicodeText::trimmingWhitespaceAndNewlines(line.substr(0, equals));
        // The line itself is never quoted: it may hold a password or a key.
        if (equals == std::string::npos || !isName(key))
            return refuse(path + ":" + std::to_string(number) + ": expected " + expected);
        std::string value = UnicodeText::trimmingWhitespaceAndNewlines(line.substr(equals + 1));
        // Both would be taken as part of the value: a data folder named
        // "/srv/x # main" or "\"/srv/x\"" is made anew, and the service starts
        // on an empty database.
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Only a "#" after a space or tab is refused. One inside a word, as in "a#b", stays part
        // of the value.
        if (value.find(" #") != std::string::npos || value.find("\t#") != std::string::npos)
            return refuse(where + "a comment goes on a line of its own, starting with #");
        // Two characters are needed for a pair, as a lone quote is both front and back. Quotes
        // inside the value, or at one end only, are let through.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            return refuse(where + "write the value of " + key + " without quotes");
        // A name written twice keeps its last value.
        settings[key] = value;
    }
    return settings;
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost")
        return true;
    auto address = adoptGObject(g_inet_address_new_from_string(host.c_str()));
    return address && g_inet_address_get_is_loopback(address.get());
}

tl::expected<CloudOptions, std::string> CloudOptions::parse(const std::vector<std::string>& arguments) {
    std::map<std::string, std::string> given;
    std::optional<std::string> configuration;
    CloudOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Returns before any file is read or value judged, so help works beside a broken
        // configuration. An argument refused earlier in the list still wins.
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
            return options;
        }
        if (argument.rfind("--", 0) != 0)
            return refuse("unexpected argument " + argument + " (see --help)");
        std::string name = argument.substr(2);
        std::string value;
        // The first "=" ends the name, so a database address with "=" in its query survives.
        // Without one, the next argument is taken whole as the value, even if it starts with
        // dashes.
        if (auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return refuse("--" + name + " needs a value");
        }
        // Only remembered here and read after the loop, so the place of --config among the
        // arguments makes no difference. It stays out of given because apply does not know it.
        if (name == "config")
            configuration = expandingHome(value);
        else if (isSettingName(name))
            given[name] = value;
        else
            return refuse("unknown option --" + name + " (see --help)");
    }
    std::map<std::string, std::string> settings;
    if (configuration) {
        auto file =
            readSettingsFile(*configuration, isSettingName, "one of the settings as \"name = value\"");
        if (!file)
            return refuse(file.error());
        settings = *file;
    }
    // A file value replaced here is not passed to apply, so a bad one goes unreported while the
    // command line overrides it.
    for (auto& [name, value] : given)
        settings[name] = value;
    // The map is sorted, so with several bad values the refusal is about the first by name:
    // "answer-workers" comes before "listen".
    for (auto& [name, value] : settings)
        if (auto applied = apply(options, name, value); !applied)
            return refuse(applied.error());

    if (options.dataFolder.empty())
        options.dataFolder = defaultDataFolder();
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        return refuse("--tls-certificate and --tls-key go together");
    if (!options.usesTLS() && !isLoopbackHost(options.listenHost))
        return refuse("without --tls-certificate and --tls-key the service listens only on a loopback "
                      "address; " +
                      options.listenHost + " is not one");
    // Comes before the libpq check, which finds the user part by its "://". The refusal does not
    // quote the address, as it may hold a password.
    if (options.usesPostgreSQL() && options.databaseURL.rfind("postgresql://", 0) != 0 &&
        options.databaseURL.rfind("postgres://", 0) != 0)
        return refuse("--database wants a postgresql:// address");
    if (options.usesPostgreSQL())
        if (auto problem = unreadablePostgresAddress(options.databaseURL))
            return refuse("--database is not an address PostgreSQL can read: " + *problem);
    return options;
}

// The defaults and ranges are typed in by hand, so a change to a limit in apply or to a default
// has to be made here too. A closing parenthesis directly followed by a double quote would end the
// raw string early.
std::string CloudOptions::helpText() {
    return R"(Usage: orvane-cloud [OPTION]...
The Orvane hosted service: sessions, sign-in, account status, models, chat and
agent steps for the Orvane browser.

  --listen ADDRESS:PORT      where to listen (default 127.0.0.1:8787; port 0
                             picks a free one). Without a certificate only a
                             loopback address is allowed.
  --data FOLDER              the service's data folder, which holds the SQLite
                             database (default $XDG_DATA_HOME/orvane-cloud)
  --database postgresql://...
                             keep everything in PostgreSQL instead of SQLite;
                             several services may share one database
  --tls-certificate FILE     PEM certificate (chain) for HTTPS
  --tls-key FILE             PEM private key of that certificate
  --provider-key-file FILE   forward chat and agent steps to a provider that
                             speaks OpenAI's Responses API: FILE holds
                             "key = ..." and optionally "url = ..." (default
                             https://api.openai.com/v1). Without it the
                             service answers from the page it is given
  --message-limit N          the longest chat message or agent task a request
                             may carry, in characters (default 100000)
  --context-limit N          the longest page text, title, address, label or
                             conversation turn a request may carry, in
                             characters (default 3000000)
  --storage-workers N        threads that talk to the database, each with a
                             connection of its own (default 4)
  --answer-workers N         threads that write answers without a provider,
                             apart from the database's (default 2)
  --listen-backlog N         connections that may wait to be accepted
                             (default 4096; the kernel caps it at
                             net.core.somaxconn)
  --idle-timeout TIME        close a connection that has no request under way
                             for this long (default 60s; also 2m, 1h)
  --max-body-size SIZE       the largest chat or agent request body (default
                             32M; also 512K, 1G); larger ones get 413, and
                             other calls take at most 64K
  --max-header-size SIZE     the largest request head (default 32K, at most
                             60K); larger ones get 431
  --sign-ins-per-minute N    anonymous sign-ins, sign-in attempts and sign-in
                             page posts allowed per client address and minute
                             (default 60; 0 for no limit)
  --anonymous-session-lifetime TIME
                             end an anonymous session unused for this long
                             (default 90d; also 12h, 30m, 45s)
  --config FILE              read any of the settings above from FILE, one
                             "name = value" line each (for example
                             "listen = 127.0.0.1:8787"); options given on the
                             command line win
  -h, --help                 show this help

The service prints the address it listens on once it is ready.
)";
}

} // namespace orvane::cloud
