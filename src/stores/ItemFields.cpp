/*
 * Compares two versions of a record and returns a bit for each field that differs, in the form
 * listChanges expects from its fieldsChanged argument, where 0 means no change to report. Tabs,
 * folders and spaces go through differingFields; page states and assistant messages are compared
 * here member by member.
 */
#include "stores/ItemFields.h"

#include "models/AISidebarMessage.h"
#include "models/TabPageState.h"

namespace orvane {

RecordFields changedFields(const BrowserTab& a, const BrowserTab& b) {
    return differingFields(a, b);
}

RecordFields changedFields(const BrowserFolder& a, const BrowserFolder& b) {
    return differingFields(a, b);
}

RecordFields changedFields(const BrowserSpace& a, const BrowserSpace& b) {
    return differingFields(a, b);
}

// A member added to TabPageState needs its own comparison and PageField bit, or its changes go
// unreported. Versions that differ in isLoading and loadingProgress give those two bits together.
RecordFields changedFields(const TabPageState& a, const TabPageState& b) {
    RecordFields fields = 0;
    if (a.loadFailure != b.loadFailure)
        fields |= fieldBit(PageField::loadFailure);
    if (a.isLoading != b.isLoading)
        fields |= fieldBit(PageField::isLoading);
    if (a.loadingProgress != b.loadingProgress)
        fields |= fieldBit(PageField::loadingProgress);
    if (a.media != b.media)
        fields |= fieldBit(PageField::media);
    if (a.isReaderAvailable != b.isReaderAvailable)
        fields |= fieldBit(PageField::readerAvailable);
    if (a.isReaderActive != b.isReaderActive)
        fields |= fieldBit(PageField::readerActive);
    return fields;
}

RecordFields changedFields(const AISidebarMessage& a, const AISidebarMessage& b) {
    using Field = AISidebarMessageField;
    RecordFields fields = 0;
    // Adds bits without clearing earlier ones, so the order of the calls doesn't matter.
    auto note = [&](bool differs, Field field) {
        if (differs)
            fields |= fieldBit(field);
    };
    note(a.role != b.role, Field::role);
    note(a.text != b.text, Field::text);
    note(a.isStreaming != b.isStreaming, Field::isStreaming);
    note(a.transientStatus != b.transientStatus, Field::transientStatus);
    note(a.contextChips != b.contextChips, Field::contextChips);
    note(a.feedback != b.feedback, Field::feedback);
    note(a.responseImageData != b.responseImageData, Field::responseImageData);
    return fields;
}

} // namespace orvane
