// Makes the profile of the XDG folders in the environment a returning
// user's, as the start-up benchmark's returning starts find theirs:
// onboarding done and a workspace of one named Space. Used by
// scripts/startup-functions.
#include "common/GeneratedWorkspace.h"
#include "common/TemporaryProfile.h"

#include <cstdio>

int main() {
    orvane::bench::markOnboardingDoneInCurrentProfile();
    if (!orvane::bench::storeWorkspaceInCurrentProfile(orvane::bench::generatedWorkspace(1, 0, 0))) {
        std::fprintf(stderr, "could not store the workspace\n");
        return 1;
    }
    return 0;
}
