#pragma once
// Installs the build tree the way a user's `cmake --install` does, into a
// staging root below the test's sandbox (DESTDIR), so that even a rule with
// an absolute destination cannot write outside the sandbox.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/hwtest.h"

namespace hwtest {

struct InstalledTree {
    std::string root;    // the staging root: nothing may land outside root + prefix
    std::string prefix;  // the prefix as the installation knows it
    std::string Path(const std::string& relative) const { return root + prefix + "/" + relative; }
};

inline InstalledTree InstallTree()
{
    InstalledTree tree{MakeTempDir("install-root"), "/opt/hueweave-test"};
    const RunResult r =
        Run(HUEWEAVE_CMAKE_COMMAND, {"--install", HUEWEAVE_BUILD_DIR, "--prefix", tree.prefix},
            {"DESTDIR=" + tree.root});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return tree;
}

}  // namespace hwtest
