#pragma once

// The messages between the window and the program's extension in each web
// process (src/web/page-extension). Both sides build from this header.
namespace orvane::PageChannelMessages {

// Window to page: "(ss)", the script world ("" for the page's own) and a
// script, run in the main frame. Reply: result.
inline constexpr const char* evaluate = "orvane.evaluate";
inline constexpr const char* evaluateType = "(ss)";
// Window to page: "(sss)", the script world, a function body and a JSON object
// whose members are the function's named arguments; a promise it returns is
// awaited. Reply: result.
inline constexpr const char* call = "orvane.call";
inline constexpr const char* callType = "(sss)";
// Page to window, reply: "(bs)", whether the script ran and its value as JSON
// text ("null" for what JSON has no form for), or the error's text.
inline constexpr const char* result = "orvane.result";
inline constexpr const char* resultType = "(bs)";
// Page to window: "(ss)", a handler name and the posted value as JSON text,
// from the program's page scripts calling orvanePostMessage(name, value) in
// the program's script world.
inline constexpr const char* post = "orvane.post";
inline constexpr const char* postType = "(ss)";
// The name of the function the page scripts post with.
inline constexpr const char* postFunction = "orvanePostMessage";
// The initialization data the window hands the extension: "(s)", the script
// world the page scripts run in.
inline constexpr const char* initializationType = "(s)";

} // namespace orvane::PageChannelMessages
