// Every test process gets its own HOME, XDG folders and shared-memory prefix,
// so tests never see each other or the person running them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hwtest.h"

namespace hwtest {
void InitSandbox();
void RemoveSandbox();
}  // namespace hwtest

int main(int argc, char** argv)
{
    hwtest::InitSandbox();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    hwtest::RemoveSandbox();
    return rc;
}
