/*
 * Finds the tracker filter in the cheapest place that has it: the reference in memory, then
 * WebKit's filter store on disk, then a fresh compile. The disk steps are asynchronous, and one
 * heap Request travels through them, owned by whichever callback runs next. A digest file beside
 * the store decides between loading and compiling, and it is written after a successful save, so
 * it describes rules that really were stored.
 */
#include "web/ContentBlockerService.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "services/pages/TrackerBlockingRules.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace orvane {

namespace {

// What one lookup needs across its asynchronous steps. It is released to a raw pointer while
// WebKit holds it as callback data, and each callback takes it back into a unique_ptr first, so
// every return path frees it.
struct Request {
    GObjectRef<WebKitUserContentFilterStore> store;
    std::string rules;
    std::filesystem::path digestPath;
    std::function<void(WebKitUserContentFilter*, bool)> completion;
};

using FilterPtr = GLibPtr<WebKitUserContentFilter, webkit_user_content_filter_unref>;

// A file that cannot be opened gives empty text instead of an error; the caller just compares the
// result.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A failed write is logged and nothing more: the filter in hand still works, and the price is
// compiling again at a later start.
void writeDigest(const Request& request) {
    if (auto failure =
            Paths::writeAtomically(request.digestPath, TrackerBlockingRules::digest(request.rules)))
        Log::failure("store the tracker rule digest", request.digestPath.string() + ": " + failure->reason);
}

void compile(std::unique_ptr<Request> request) {
    // g_bytes_new copies the text, so the bytes do not depend on the request staying alive.
    GLibPtr<GBytes, g_bytes_unref> source(g_bytes_new(request->rules.data(), request->rules.size()));
    auto* raw = request.release();
    webkit_user_content_filter_store_save(
        raw->store.get(), TrackerBlockingRules::ruleListIdentifier, source.get(), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GLibError error;
            FilterPtr filter(webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(object), result, error.out()));
            if (!filter) {
                Log::failure("compile the tracker rules", error.message("unknown error"));
                // The true says that compiling was tried, not that it succeeded; the null filter
                // tells the failure.
                request->completion(nullptr, true);
                return;
            }
            // Written after the save has succeeded. Written earlier, a failed save could leave the
            // new digest beside the old list, and the next start would load outdated rules as
            // current.
            writeDigest(*request);
            request->completion(filter.get(), true);
        },
        raw);
}

} // namespace

ContentBlockerService& ContentBlockerService::shared() {
    static ContentBlockerService service;
    return service;
}

std::filesystem::path ContentBlockerService::ruleListFolder() {
    return Paths::applicationSupportDirectory() / "ContentRuleLists";
}

void ContentBlockerService::ruleList(Completion completion) {
    // With a cached list the completion runs before this method returns, otherwise usually later
    // from the main loop, so callers must cope with both.
    if (cachedRuleList_) {
        completion(cachedRuleList_);
        return;
    }
    loadOrCompileRuleList(ruleListFolder(), TrackerBlockingRules::encodedRules(),
                          [this, completion](WebKitUserContentFilter* filter, bool) {
                              // Several windows may ask at once; the first answer is kept.
                              if (filter && !cachedRuleList_)
                                  cachedRuleList_ = webkit_user_content_filter_ref(filter);
                              // If this lookup failed but another window's succeeded meanwhile,
                              // the cached list is still handed out. Null goes out when neither
                              // has one.
                              completion(cachedRuleList_ ? cachedRuleList_ : filter);
                          });
}

void ContentBlockerService::loadOrCompileRuleList(
    const std::filesystem::path& folder, const std::string& rules,
    std::function<void(WebKitUserContentFilter*, bool)> completion) {
    std::string reason;
    if (!Paths::ensureDirectory(folder, &reason)) {
        Log::failure("create the tracker rule folder", reason);
        completion(nullptr, false);
        return;
    }
    auto request = std::make_unique<Request>();
    request->store = adoptGObject(webkit_user_content_filter_store_new(folder.c_str()));
    request->rules = rules;
    request->digestPath = folder / (std::string(TrackerBlockingRules::ruleListIdentifier) + ".digest");
    request->completion = std::move(completion);

    // The identifier is the same for all versions of the rules, so the store alone cannot tell an
    // outdated list from a current one; the digest can.
    if (readText(request->digestPath) != TrackerBlockingRules::digest(rules)) {
        compile(std::move(request));
        return;
    }
    auto* raw = request.release();
    webkit_user_content_filter_store_load(
        raw->store.get(), TrackerBlockingRules::ruleListIdentifier, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GLibError error;
            FilterPtr filter(webkit_user_content_filter_store_load_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(object), result, error.out()));
            if (!filter) {
                // Compiled afresh, as on the first start.
                error.log(Log::Level::info, "ContentBlocking", "load the compiled tracker rules");
                // The same request moves on to the compile, so its completion is still answered
                // once, then with true.
                compile(std::move(request));
                return;
            }
            request->completion(filter.get(), false);
        },
        raw);
}

} // namespace orvane
