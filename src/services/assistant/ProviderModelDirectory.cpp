/*
 * Asks a provider for its models over HTTP and turns the JSON answer into AIModel records.
 * models() picks the address, header and decoder for the provider, fetch() sends the request, and
 * fetched() checks the answer and runs the decoder. The decoders read the entries, drop those
 * unfit for chat where the provider lists them, and pass the rest to resolvedModel(), which fills
 * the gaps. Between sending and answer, the decoder and the completion travel in a PendingFetch
 * that fetched() frees.
 */
#include "services/assistant/ProviderModelDirectory.h"

#include "models/AIModelCatalog.h"
#include "models/JsonDecoder.h"
#include "platform/GObjectRef.h"
#include "platform/Log.h"
#include "services/assistant/ProviderEndpoints.h"
#include "services/cloud/CloudHttpSession.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <regex>
#include <string_view>

namespace orvane::ProviderModelDirectory {

namespace {

using Failure = ProviderModelDirectoryError;
using Decoded = tl::expected<std::vector<AIModel>, DecodingError>;

// Matched at the start of the lowercased id, whereas the exclusions match anywhere in it:
// "gpt-4o-audio-preview" belongs to "gpt-4" but is dropped for "audio".
constexpr std::array<std::string_view, 6> openAIFamilies = {"gpt-4", "gpt-5", "o1", "o3", "o4", "chatgpt-"};
constexpr std::array<std::string_view, 11> openAIExclusions = {
    "audio",     "realtime", "transcribe", "tts",    "image",   "moderation",
    "embedding", "whisper",  "dall-e",     "search", "instruct"};
constexpr std::array<std::string_view, 6> googleExclusions = {"embedding",        "aqa", "imagen", "tts",
                                                              "image-generation", "live"};
constexpr std::array<std::string_view, 4> openAIReasoningFamilies = {"gpt-5", "o1", "o3", "o4"};

std::string lowercased(std::string_view text) {
    GLibString lower(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
    return lower.get();
}

// A text shorter than the prefix does not match, since compare() then sees only the shorter text:
// "o" is not "o1".
template <std::size_t N>
bool beginsWithAny(const std::string& text, const std::array<std::string_view, N>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; });
}

template <std::size_t N>
bool containsAny(const std::string& text, const std::array<std::string_view, N>& fragments) {
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](std::string_view fragment) { return text.find(fragment) != std::string::npos; });
}

// Used only for a model the catalogue does not know. "o3-mini" gets three levels through "o3";
// "gpt-4o" and the other providers' models get low alone.
std::vector<AIReasoningEffort> defaultEfforts(AIProvider provider, const std::string& bareID) {
    using enum AIReasoningEffort;
    if (provider == AIProvider::openai && beginsWithAny(lowercased(bareID), openAIReasoningFamilies))
        return {low, medium, high};
    return {low};
}

// One list entry as a model: what the provider reports wins, then the
// catalogue model of that id (or of the id without a trailing date), then
// the defaults.
AIModel resolvedModel(AIProvider provider, const std::string& bareID, std::optional<std::string> displayName,
                      std::optional<std::int64_t> contextWindowTokens,
                      std::optional<std::int64_t> maxOutputTokens) {
    // Only a date of eight digits in a row is cut: "claude-sonnet-4-20250514" becomes
    // "claude-sonnet-4", but "gpt-4o-2024-08-06" stays whole.
    static const std::regex trailingDate("-\\d{8}$");
    std::string prefix = AIProviders::rawValue(provider) + "/";
    std::string shortID = std::regex_replace(bareID, trailingDate, "");
    // The full id is tried first, so a catalogue entry for one dated release wins over the entry
    // for the undated name.
    auto known = AIModelCatalog::model(prefix + bareID);
    if (!known)
        known = AIModelCatalog::model(prefix + shortID);
    AIModel model;
    // The id keeps its date even when the short id found the catalogue entry, so it still names
    // the model the provider listed.
    model.id = prefix + bareID;
    model.provider = provider;
    model.displayName = displayName ? *displayName : known ? known->displayName : bareID;
    // The two limits fall back separately. An entry that reports 1000000 input tokens and no
    // output limit keeps the 1000000 and takes its output limit from the catalogue, or 16000 if
    // the model is unknown there.
    model.contextWindowTokens = contextWindowTokens.value_or(known ? known->contextWindowTokens : 128000);
    model.maxOutputTokens = maxOutputTokens.value_or(known ? known->maxOutputTokens : 16000);
    model.supportedEfforts = known ? known->supportedEfforts : defaultEfforts(provider, shortID);
    return model;
}

// The entries of a required or optional top-level list, each read by entry.
template <class Entry>
tl::expected<std::vector<Entry>, DecodingError> entries(const nlohmann::json& answer, const char* key,
                                                        bool required) {
    JsonDecoder decoder(answer);
    auto list = decoder.recordList<Entry>(key);
    // An absent list is an error only where it is required; otherwise it reads as empty. An error
    // the decoder already holds is kept rather than replaced by keyNotFound.
    if (!list && !decoder.failed() && required)
        decoder.fail(DecodingError::Kind::keyNotFound, key);
    if (decoder.failed())
        return tl::unexpected(decoder.error());
    return list.value_or(std::vector<Entry>{});
}

struct OpenAIEntry {
    std::string id;
    // An entry without a time counts as 0 and so sorts behind those with a positive one.
    std::int64_t created = 0;

    static tl::expected<OpenAIEntry, DecodingError> fromJson(const nlohmann::json& json) {
        JsonDecoder decoder(json);
        OpenAIEntry entry{decoder.requiredString("id").value_or(""), decoder.integer("created").value_or(0)};
        return decodingResult(decoder, std::move(entry));
    }
};

struct AnthropicEntry {
    std::string id;
    std::optional<std::string> displayName;

    static tl::expected<AnthropicEntry, DecodingError> fromJson(const nlohmann::json& json) {
        JsonDecoder decoder(json);
        AnthropicEntry entry{decoder.requiredString("id").value_or(""), decoder.string("display_name")};
        return decodingResult(decoder, std::move(entry));
    }
};

struct GoogleEntry {
    std::string name;
    std::optional<std::string> displayName;
    std::optional<std::int64_t> inputTokenLimit;
    std::optional<std::int64_t> outputTokenLimit;
    std::optional<std::vector<std::string>> supportedGenerationMethods;

    static tl::expected<GoogleEntry, DecodingError> fromJson(const nlohmann::json& json) {
        JsonDecoder decoder(json);
        GoogleEntry entry{decoder.requiredString("name").value_or(""), decoder.string("displayName"),
                          decoder.integer("inputTokenLimit"), decoder.integer("outputTokenLimit"),
                          decoder.stringList("supportedGenerationMethods")};
        return decodingResult(decoder, std::move(entry));
    }
};

// Keeps the chat families and puts the newest first. Filtering comes before sorting and resolving,
// so dropped entries cost no catalogue lookup.
Decoded openAIModels(const nlohmann::json& answer) {
    auto list = entries<OpenAIEntry>(answer, "data", true);
    if (!list)
        return tl::unexpected(list.error());
    std::vector<OpenAIEntry> kept;
    for (auto& entry : *list) {
        // The lowercase copy serves the tests alone; the kept entry has the id as the provider
        // spelled it.
        std::string id = lowercased(entry.id);
        if (beginsWithAny(id, openAIFamilies) && !containsAny(id, openAIExclusions))
            kept.push_back(std::move(entry));
    }
    // Stable, so models created at the same second stay in the provider's order: times 100, 300,
    // 300 give the two 300s in their old order, then 100.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.created > b.created; });
    std::vector<AIModel> models;
    for (const auto& entry : kept)
        models.push_back(
            resolvedModel(AIProvider::openai, entry.id, std::nullopt, std::nullopt, std::nullopt));
    return models;
}

// Keeps the whole list in the order received; only the id and the display name are read, so the
// limits come from the catalogue or the defaults.
Decoded anthropicModels(const nlohmann::json& answer) {
    auto list = entries<AnthropicEntry>(answer, "data", true);
    if (!list)
        return tl::unexpected(list.error());
    std::vector<AIModel> models;
    for (const auto& entry : *list)
        models.push_back(
            resolvedModel(AIProvider::anthropic, entry.id, entry.displayName, std::nullopt, std::nullopt));
    return models;
}

Decoded googleModels(const nlohmann::json& answer) {
    // An answer without "models" is a success with no models, unlike the "data" list of the other
    // two providers.
    auto list = entries<GoogleEntry>(answer, "models", false);
    if (!list)
        return tl::unexpected(list.error());
    std::vector<AIModel> models;
    for (const auto& entry : *list) {
        const auto& methods = entry.supportedGenerationMethods;
        // An entry that does not say which methods it supports is dropped too, as it cannot be
        // known to answer "generateContent".
        if (!methods || std::find(methods->begin(), methods->end(), "generateContent") == methods->end() ||
            containsAny(lowercased(entry.name), googleExclusions))
            continue;
        // "models/gemini-2.5-pro" is cut to "gemini-2.5-pro" before resolvedModel() puts the
        // provider's own prefix in front; left in, "models/" would keep the id from matching a
        // catalogue id without it.
        constexpr std::string_view prefix = "models/";
        std::string id =
            entry.name.compare(0, prefix.size(), prefix) == 0 ? entry.name.substr(prefix.size()) : entry.name;
        models.push_back(resolvedModel(AIProvider::google, id, entry.displayName, entry.inputTokenLimit,
                                       entry.outputTokenLimit));
    }
    return models;
}

// What fetched() needs once fetch() has returned. The message is held because its status is read
// only after the body is in.
struct PendingFetch {
    GObjectRef<SoupMessage> message;
    Decoded (*decode)(const nlohmann::json&);
    std::function<void(Result)> done;
};

void fetched(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back what fetch() allocated, so that each return below frees it, after the completion
    // has run.
    std::unique_ptr<PendingFetch> pending(static_cast<PendingFetch*>(data));
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    if (!bytes)
        return pending->done(tl::unexpected(Failure(Failure::Transport::taking(error))));
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Parsing without exceptions gives a discarded value for bad JSON, so nothing is thrown
    // through the C callback. The parsed value owns its data, and the bytes can be released at
    // once.
    auto json = nlohmann::json::parse(text, text + size, nullptr, false);
    g_bytes_unref(bytes);
    guint status = soup_message_get_status(pending->message.get());
    // The status is judged before the parse result: a 500 with an HTML page is requestFailed,
    // while a 200 with the same page is dataCorrupted.
    if (status < 200 || status > 299)
        return pending->done(tl::unexpected(Failure(Failure::DirectoryError::requestFailed)));
    if (json.is_discarded())
        return pending->done(tl::unexpected(Failure(DecodingError{DecodingError::Kind::dataCorrupted, ""})));
    auto models = pending->decode(json);
    if (!models)
        return pending->done(tl::unexpected(Failure(models.error())));
    pending->done(std::move(*models));
}

// A failure before the request is sent runs done before fetch() returns, so a caller must be ready
// for its completion at once. Otherwise done runs from fetched().
void fetch(const std::string& base, const char* preferenceKey, const std::string& path,
           const std::vector<std::pair<std::string, std::string>>& headers,
           Decoded (*decode)(const nlohmann::json&), std::function<void(Result)> done) {
    // Checked before a message exists, so the key is not put into a request to a refused address.
    // The reason goes to the log alone; the caller learns only requestFailed.
    if (auto refused = ProviderEndpoints::refusal(base, preferenceKey)) {
        Log::failure("list the provider's models", *refused);
        return done(tl::unexpected(Failure(Failure::DirectoryError::requestFailed)));
    }
    const std::string url = base + path;
    auto endpoints = ProviderEndpoints::current();
    GError* error = nullptr;
    SoupSession* session =
        CloudHttpSession::shared(endpoints.modelListTimeLimit, endpoints.trustedCertificates, &error);
    if (!session)
        return done(tl::unexpected(Failure(Failure::Transport::taking(error))));
    // libsoup gives null for an address it cannot parse, for example when the preference holds no
    // proper host.
    auto message = adoptGObject(soup_message_new("GET", url.c_str()));
    if (!message)
        return done(tl::unexpected(Failure(Failure::DirectoryError::requestFailed)));
    SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message.get());
    for (const auto& [name, value] : headers)
        soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
    // Taken before the message moves into the PendingFetch, since message is empty afterwards.
    SoupMessage* sent = message.get();
    auto* pending = new PendingFetch{std::move(message), decode, std::move(done)};
    // No cancellable is passed, so a sent request runs until it is answered, fails or times out;
    // fetched() then takes over pending.
    soup_session_send_and_read_async(session, sent, G_PRIORITY_DEFAULT, nullptr, fetched, pending);
}

} // namespace

// Address, preference key, path, headers and decoder belong together, and a new provider needs its
// own set. The key travels in a header rather than in the address, and the page size in the path
// bounds what the single request can return.
void models(AIProvider provider, const std::string& apiKey, std::function<void(Result)> done) {
    auto endpoints = ProviderEndpoints::current();
    switch (provider) {
    case AIProvider::openai:
        return fetch(endpoints.openAIBaseURL, ProviderEndpoints::openAIPreferenceKey, "/v1/models",
                     {{"Authorization", "Bearer " + apiKey}}, openAIModels, std::move(done));
    case AIProvider::anthropic:
        return fetch(endpoints.anthropicBaseURL, ProviderEndpoints::anthropicPreferenceKey,
                     "/v1/models?limit=100", {{"x-api-key", apiKey}, {"anthropic-version", "2023-06-01"}},
                     anthropicModels, std::move(done));
    case AIProvider::google:
        return fetch(endpoints.googleBaseURL, ProviderEndpoints::googlePreferenceKey,
                     "/v1beta/models?pageSize=1000", {{"x-goog-api-key", apiKey}}, googleModels,
                     std::move(done));
    }
}

} // namespace orvane::ProviderModelDirectory
