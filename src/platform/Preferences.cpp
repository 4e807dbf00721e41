/*
 * Keeps typed values in one JSON object in memory and rewrites the whole file at each change. The
 * constructor loads the file once; after that, reads are answered from memory. Typed getters go
 * through object(), which copies the value under the mutex, and then check the copy's type.
 * Setters go through store(), which changes and saves under the mutex and emits the change signal
 * after releasing it.
 */
#include "platform/Preferences.h"

#include "platform/GLibError.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <vector>

namespace orvane {

namespace {
// Data values are kept as {"$data": "<base64>"} so they stay apart from strings.
constexpr const char* kDataTag = "$data";

// The object must have the tag as its only member: {"$data": "AA=="} is data, but with a second
// member it is a plain dictionary. A dictionary stored in exactly this shape therefore reads back
// as data.
bool isData(const nlohmann::json& value) {
    return value.is_object() && value.size() == 1 && value.contains(kDataTag) && value[kDataTag].is_string();
}

std::unique_ptr<Preferences>& standardInstance() {
    static std::unique_ptr<Preferences> instance;
    return instance;
}
} // namespace

// The path is taken from the environment when the instance is made. A later change of
// XDG_CONFIG_HOME has no effect until resetStandard() is called.
Preferences& Preferences::standard() {
    auto& instance = standardInstance();
    if (!instance)
        instance = std::make_unique<Preferences>(Paths::configDirectory() / "preferences.json");
    return *instance;
}

void Preferences::resetStandard() {
    // Whoever still holds the earlier instance (services kept for the windows
    // that use them, their timers) reads stale values, never freed memory.
    static auto* retired = new std::vector<std::unique_ptr<Preferences>>();
    // Moving the pointer out leaves it null, which makes the next standard() call build a new
    // instance.
    if (auto& instance = standardInstance())
        retired->push_back(std::move(instance));
}

Preferences::Preferences(std::filesystem::path file)
    : file_(std::move(file)), values_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {
    load();
}

namespace {

// Far beyond any value the program stores; a file nested deeper is damage,
// and would cost memory and time out of all proportion to rewrite.
constexpr int maximumNestingDepth = 256;

// Thrown by the parse callback, because returning false from it would only drop one value and let
// the parse go on.
struct TooDeep {};

// The file's top-level object, or nothing when it is not valid JSON, not an
// object or nested too deeply.
std::optional<nlohmann::json> parsedPreferences(const std::string& text) {
    auto limitDepth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // The outermost object starts at depth 0, so a container opening at depth 256 still passes
        // and one at 257 stops the parse.
        if (depth > maximumNestingDepth && (event == nlohmann::json::parse_event_t::object_start ||
                                            event == nlohmann::json::parse_event_t::array_start))
            throw TooDeep{};
        return true;
    };
    try {
        // With exceptions off, a syntax error gives a discarded value instead of a throw. An empty
        // file ends up here too and counts as damaged.
        auto parsed = nlohmann::json::parse(text, limitDepth, false);
        if (parsed.is_discarded() || !parsed.is_object())
            return std::nullopt;
        return parsed;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

} // namespace

void Preferences::load() {
    // On a first run there is no file: the empty object from the constructor stays and no load
    // problem is recorded.
    std::ifstream in(file_);
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parsedPreferences(text.str());
    if (!parsed) {
        // Keep the damaged file for the user; start from empty preferences.
        std::string reason;
        auto kept = Paths::moveAside(file_, "damaged", &reason);
        loadProblem_ = LoadProblem{kept, reason};
        Log::failure("load preferences", "the preferences file is not a JSON object of reasonable depth; " +
                                             (kept ? "it was kept as " + kept->string()
                                                   : "it could not be kept aside: " + reason));
        return;
    }
    *values_ = std::move(*parsed);
}

// Called by store() and remove() with mutex_ already held, so it must not lock it again. A failure
// is only logged: the change stays in memory, and the next successful save writes it along with
// the rest.
void Preferences::save() const {
    std::string error;
    if (!Paths::ensureDirectory(file_.parent_path(), &error)) {
        Log::failure("save preferences", error);
        return;
    }
    std::string text = values_->dump(2);
    GLibError failure;
    if (!g_file_set_contents(file_.c_str(), text.data(), static_cast<gssize>(text.size()), failure.out()))
        Log::failure("save preferences", failure.message());
}

Preferences::~Preferences() = default;

bool Preferences::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_->contains(key);
}

std::vector<std::string> Preferences::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    // The JSON object is ordered by key, so the names come out sorted.
    for (const auto& [key, value] : values_->items())
        keys.push_back(key);
    return keys;
}

// Returns a copy, so callers can use the value after the lock is released. A stored null is
// returned as a JSON null, unlike a missing key.
std::optional<nlohmann::json> Preferences::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_->find(key);
    if (it == values_->end())
        return std::nullopt;
    return *it;
}

std::optional<bool> Preferences::boolean(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_boolean())
        return value->get<bool>();
    return std::nullopt;
}

// The default also stands in for a value of another type, such as the number 1.
bool Preferences::boolValue(const std::string& key, bool defaultValue) const {
    return boolean(key).value_or(defaultValue);
}

std::optional<std::int64_t> Preferences::integer(const std::string& key) const {
    auto value = object(key);
    // A number written as 3.0 is a floating-point value in JSON and reads as absent here, while
    // doubleValue() accepts both 3 and 3.0.
    if (value && value->is_number_integer())
        return value->get<std::int64_t>();
    return std::nullopt;
}

std::optional<double> Preferences::doubleValue(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_number())
        return value->get<double>();
    return std::nullopt;
}

std::optional<std::string> Preferences::string(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

std::optional<Bytes> Preferences::data(const std::string& key) const {
    auto value = object(key);
    if (value && isData(*value))
        return base64Decode((*value)[kDataTag].get<std::string>());
    return std::nullopt;
}

std::optional<nlohmann::json> Preferences::array(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_array())
        return value;
    return std::nullopt;
}

// Data values are JSON objects too, so they are excluded here and left to data().
std::optional<nlohmann::json> Preferences::dictionary(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_object() && !isData(*value))
        return value;
    return std::nullopt;
}

// Saving under the same lock as the change keeps the file in step with the order of changes. The
// signal waits until the lock is released, because a handler that reads or sets a preference takes
// the mutex again and would deadlock. It is emitted even when the new value equals the old one.
void Preferences::store(const std::string& key, nlohmann::json value) {
    {
        std::lock_guard lock(mutex_);
        (*values_)[key] = std::move(value);
        save();
    }
    changed_.emit(key);
}

void Preferences::setBool(const std::string& key, bool value) {
    store(key, value);
}
void Preferences::setInteger(const std::string& key, std::int64_t value) {
    store(key, value);
}
void Preferences::setDouble(const std::string& key, double value) {
    store(key, value);
}
void Preferences::setString(const std::string& key, const std::string& value) {
    store(key, value);
}
void Preferences::setData(const std::string& key, const Bytes& value) {
    store(key, nlohmann::json{{kDataTag, base64Encode(value)}});
}
// Takes any kind of JSON value. After storing null, contains() is true but the typed getters
// return nothing.
void Preferences::setObject(const std::string& key, const nlohmann::json& value) {
    store(key, value);
}

void Preferences::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        // Removing a missing key neither rewrites the file nor emits the signal.
        if (!values_->contains(key))
            return;
        values_->erase(key);
        save();
    }
    changed_.emit(key);
}

} // namespace orvane
