#pragma once

// Declarations of the web layer's main types, for headers that only name
// them by reference or pointer and should not pull in WebKit's headers.

namespace orvane {

class ContentBlockerService;
class WebPageScripts;
class WebViewCoordinator;
class WebViewHostContainer;
class WebsiteDataCleaner;

} // namespace orvane
