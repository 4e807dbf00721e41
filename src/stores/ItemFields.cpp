#include "stores/ItemFields.h"

namespace orvane {

RecordFields changedFields(const BrowserTab& a, const BrowserTab& b) {
    RecordFields fields = differingFields(a, b);
    if (a.isLoading != b.isLoading)
        fields |= fieldBit(LiveTabField::isLoading);
    if (a.loadingProgress != b.loadingProgress)
        fields |= fieldBit(LiveTabField::loadingProgress);
    return fields;
}

RecordFields changedFields(const BrowserFolder& a, const BrowserFolder& b) {
    return differingFields(a, b);
}

RecordFields changedFields(const BrowserSpace& a, const BrowserSpace& b) {
    return differingFields(a, b);
}

} // namespace orvane
