#include "app/OrvaneApplication.h"

int main(int argc, char** argv) {
    auto application = orvane::OrvaneApplication::create();
    return application->run(argc, argv);
}
