/*
 * Holds one visit as a plain value: the constructor moves the title and URL into place, and the
 * accessors only read. Equality compares all six fields, so two visits to the same URL under
 * different ids are unequal.
 */
#pragma once

#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Date.h"

#include <string>

namespace orvane {

// One entry of the browsing history; fixed once made.
class HistoryVisit {
public:
    HistoryVisit(Uuid id, std::string title, Url url, Uuid tabID, Uuid spaceID, Date visitedAt)
        : id_(id), title_(std::move(title)), url_(std::move(url)), tabID_(tabID), spaceID_(spaceID),
          visitedAt_(visitedAt) {}

    const Uuid& id() const { return id_; }
    const std::string& title() const { return title_; }
    const Url& url() const { return url_; }
    const Uuid& tabID() const { return tabID_; }
    const Uuid& spaceID() const { return spaceID_; }
    Date visitedAt() const { return visitedAt_; }

    friend bool operator==(const HistoryVisit&, const HistoryVisit&) = default;

private:
    Uuid id_;
    std::string title_;
    Url url_;
    Uuid tabID_;
    Uuid spaceID_;
    Date visitedAt_;
};

} // namespace orvane

// Lets visits be keys of unordered containers; a field added to the class belongs in the hash too.
template <> struct std::hash<orvane::HistoryVisit> {
    std::size_t operator()(const orvane::HistoryVisit& visit) const noexcept;
};
