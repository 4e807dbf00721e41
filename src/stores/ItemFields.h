#pragma once

#include "models/WorkspaceChanges.h"

#include <initializer_list>

namespace orvane {

struct AISidebarMessage;
struct TabPageState;

// What an item change names (ItemChange::fields): the record's fields
// (TabField, FolderField, SpaceField, PageField bits).
template <typename Field> constexpr RecordFields fieldMask(std::initializer_list<Field> fields) {
    RecordFields mask = 0;
    for (auto field : fields)
        mask |= fieldBit(field);
    return mask;
}

// The fields in which two versions of one record differ (0: none).
RecordFields changedFields(const BrowserTab& a, const BrowserTab& b);
RecordFields changedFields(const BrowserFolder& a, const BrowserFolder& b);
RecordFields changedFields(const BrowserSpace& a, const BrowserSpace& b);

// The fields of a tab's live page record (PageStateModel).
enum class PageField : int {
    isLoading,
    loadingProgress,
    loadFailure,
    media,
    readerAvailable,
    readerActive,
    count
};
RecordFields changedFields(const TabPageState& a, const TabPageState& b);

// The fields of a message of the assistant conversation.
enum class AISidebarMessageField : int {
    role,
    text,
    isStreaming,
    transientStatus,
    contextChips,
    feedback,
    responseImageData,
    count
};
RecordFields changedFields(const AISidebarMessage& a, const AISidebarMessage& b);

} // namespace orvane
