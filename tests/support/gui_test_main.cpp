// The test main of widget tests: the same private sandbox for every test, and
// a QApplication on the offscreen platform (unless the test's environment
// names another one), so real widgets run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "tests/support/hwtest.h"

namespace {

// A test that ends the program as the program does (QCoreApplication::exit)
// leaves Qt's request to quit standing: until the application's own loop runs
// again, every dialog's loop returns at once. Running that loop for a moment
// clears it, as a fresh process has it.
void ForgetQuitRequest()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hwtest::InitSandbox();
    ::testing::InitGoogleTest(&argc, argv);
    hwtest::InstallSandboxPerTest();
    int rc = 0;
    {
        QApplication app(argc, argv);
        hwtest::AddResetHook("Qt's request to quit", &ForgetQuitRequest);
        rc = RUN_ALL_TESTS();
    }
    hwtest::RemoveSandbox();
    return rc;
}
