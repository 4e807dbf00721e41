#pragma once

#include "models/AISidebarFileContext.h"
#include "models/AISidebarHistoryContext.h"
#include "models/Uuid.h"

#include <variant>

namespace orvane {

// Something attached to a prompt: an open tab (read when the prompt is
// sent), a history page or a file. Mentions of different kinds are never
// equal, whatever their ids.
class AISidebarContextMention {
public:
    static AISidebarContextMention tab(Uuid tabID) { return AISidebarContextMention(tabID); }
    static AISidebarContextMention history(AISidebarHistoryContext context) {
        return AISidebarContextMention(std::move(context));
    }
    static AISidebarContextMention file(AISidebarFileContext context) {
        return AISidebarContextMention(std::move(context));
    }

    const Uuid* tabID() const { return std::get_if<Uuid>(&value_); }
    const AISidebarHistoryContext* historyContext() const {
        return std::get_if<AISidebarHistoryContext>(&value_);
    }
    const AISidebarFileContext* fileContext() const { return std::get_if<AISidebarFileContext>(&value_); }

    // The id of the chip it shows as ("tab-<id>", "history-<id>", "file-<id>").
    std::string chipID() const;

    friend bool operator==(const AISidebarContextMention&, const AISidebarContextMention&) = default;

private:
    template <typename T> explicit AISidebarContextMention(T value) : value_(std::move(value)) {}
    std::variant<Uuid, AISidebarHistoryContext, AISidebarFileContext> value_;
};

} // namespace orvane
