#pragma once

// Declarations of the records and values of the models layer, for headers
// that only name them by reference or pointer and should not pull in their
// headers (and with them the records' JSON declarations).

namespace orvane {

class HistoryVisit;
class PageActionResult;
class Url;
class Uuid;
struct AIModel;
struct AccountStatus;
struct BrowserAgentPage;
struct BrowserAgentSnapshot;
struct BrowserFolder;
struct BrowserSpace;
struct BrowserTab;
struct BrowserWindowState;
struct CloudSession;
struct CloudUser;
struct DecodingError;
struct LoadError;
struct PageActionProposal;
struct Rect;
struct TabLoadFailure;
struct TabMediaMarks;
struct TabMediaState;
struct WorkspaceChanges;

} // namespace orvane
