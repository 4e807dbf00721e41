#pragma once

#include "services/persistence/PersistenceError.h"

#include <stdexcept>

namespace orvane {

// Thrown inside the persistence code by the SQLite wrapper; every public
// operation catches it and logs it or hands it back as a PersistenceError.
class SqliteFailure : public std::runtime_error {
public:
    explicit SqliteFailure(PersistenceError error)
        : std::runtime_error(error.description()), error_(std::move(error)) {}
    const PersistenceError& error() const { return error_; }

private:
    PersistenceError error_;
};

} // namespace orvane
