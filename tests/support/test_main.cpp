// Every test gets its own HOME, XDG folders and shared-memory prefix, so
// tests never see each other or the person running them, whether a program
// runs one test or all of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/hwtest.h"

int main(int argc, char** argv)
{
    hwtest::InitSandbox();
    ::testing::InitGoogleTest(&argc, argv);
    hwtest::InstallSandboxPerTest();
    const int rc = RUN_ALL_TESTS();
    hwtest::RemoveSandbox();
    return rc;
}
