#include "app/OrvaneApplication.h"
#include "platform/TestModeIsolation.h"

int main(int argc, char** argv) {
    // Before anything reads a preference or a file.
    auto testModeRoot = orvane::TestModeIsolation::apply();
    int status = 0;
    {
        auto application = orvane::OrvaneApplication::create();
        status = application->run(argc, argv);
    }
    if (testModeRoot)
        orvane::TestModeIsolation::remove(*testModeRoot);
    return status;
}
