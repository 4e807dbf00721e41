#pragma once

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

// Each such test runs on a session bus of its own, so the program's
// single-instance registration meets only this test. GTK connects to the
// session bus as soon as it starts, so the test binary runs the test again
// in a child process that finds the private bus in its environment from the
// start. True in the parent, which has then run the test in the child.
// GLib keeps the temporary folder it first sees, and the test bus writes its
// configuration there: call g_get_tmp_dir() before the first test's folder
// is made (in SetUpTestSuite).
// The bus starts the services named in `serviceFolder`'s .service files on demand.
bool ranOnPrivateBus(const std::string& serviceFolder = {});

// Starts the real program with these arguments and extra variables; the
// build's own, or the one at `program`.
GPid launchProgram(std::vector<std::string> arguments,
                   std::vector<std::pair<std::string, std::string>> variables = {}, std::string program = {});
// The exit status, or -1 when the process did not end in time (it is killed).
int waitForExit(GPid pid, double seconds);

} // namespace orvane::testing
