// The test main of widget tests: the same private sandbox for every test, and
// a QApplication on the offscreen platform (unless the test's environment
// names another one), so real widgets run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "hwtest.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hwtest::InitSandbox();
    ::testing::InitGoogleTest(&argc, argv);
    hwtest::InstallSandboxPerTest();
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    hwtest::RemoveSandbox();
    return rc;
}
