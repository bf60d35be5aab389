// The test main of widget tests: the same private sandbox as every test
// process, and a QApplication on the offscreen platform (unless the test's
// environment names another one), so real widgets run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "hwtest.h"

namespace hwtest {
void InitSandbox();
void RemoveSandbox();
}  // namespace hwtest

int main(int argc, char** argv)
{
    hwtest::InitSandbox();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    hwtest::RemoveSandbox();
    return rc;
}
