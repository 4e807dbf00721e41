#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <string>

namespace orvane {

// Compiles the tracker rules once into a WebKit content filter kept in the
// program's own folder, and hands every window the same compiled list.
class ContentBlockerService {
public:
    // The filter stays owned by the caller of the completion only for the call;
    // keep a reference to hold on to it. Null when no list could be made.
    using Completion = std::function<void(WebKitUserContentFilter*)>;

    static ContentBlockerService& shared();

    // The cached list, else the stored one, else a freshly compiled one.
    void ruleList(Completion completion);

    // Looks the list up in the folder and compiles the rules into it when
    // there is none or when the rules it was compiled from (the digest kept
    // beside it) differ. `compiled` tells which happened.
    static void
    loadOrCompileRuleList(const std::filesystem::path& folder, const std::string& rules,
                          std::function<void(WebKitUserContentFilter*, bool compiled)> completion);
    static std::filesystem::path ruleListFolder();

private:
    // One reference kept for the whole process and never dropped: the service
    // is a static, and WebKit must not be called into after main returns.
    WebKitUserContentFilter* cachedRuleList_ = nullptr;
};

} // namespace orvane
