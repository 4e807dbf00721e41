/*
 * Prepares the process, runs the application in an inner block and returns its exit status. The
 * block drops main's reference to the application, and the argument strings with it, before the
 * closing steps run.
 */
#include "app/OrvaneApplication.h"
#include "platform/DetachedTask.h"
#include "platform/FreeMemory.h"
#include "platform/StartupTrace.h"
#include "platform/TestModeIsolation.h"
#include "views/RendererChoice.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    orvane::StartupTrace::mark("main");
    orvane::shareHeapArenas();
    // Before anything reads a preference or a file.
    auto testModeRoot = orvane::TestModeIsolation::apply();
    // GTK opens the display as the application is made.
    orvane::views::chooseRendererFromLastStart();
    int status = 0;
    {
        auto application = orvane::OrvaneApplication::create();
        auto arguments = orvane::OrvaneApplication::withAddressArguments(argc, argv);
        // These point into the strings of `arguments`, which must stay unchanged until run()
        // returns.
        std::vector<char*> pointers;
        for (auto& argument : arguments)
            pointers.push_back(argument.data());
        // Ends the array as argv does; the count passed to run() leaves it out.
        pointers.push_back(nullptr);
        status = application->run(int(arguments.size()), pointers.data());
    }
    orvane::DetachedTask::finishBeforeExit();
    if (testModeRoot)
        orvane::TestModeIsolation::remove(*testModeRoot);
    return status;
}
