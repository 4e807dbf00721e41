#pragma once

// Declarations of the repository interfaces and their implementations, for
// headers that hold a repository by pointer.

namespace orvane {

class HistoryRepository;
class InMemoryHistoryRepository;
class InMemoryWorkspaceRepository;
class SqliteHistoryRepository;
class SqliteWorkspaceRepository;
class WorkspaceRepository;

} // namespace orvane
