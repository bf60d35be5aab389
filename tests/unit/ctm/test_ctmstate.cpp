// Display names and the display-pipeline state files they lead to: every name
// of one server finds one state, however long it is, and no part of it
// reaches a file name.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "libpanelctl/model/ctmstate.h"
#include "platform/cctmdisplay.h"
#include "tests/support/hwtest.h"

namespace {

// ServerOf drops the screen number, leading zeros of the display number, a protocol prefix and the
// host names that mean this machine. So "localhost:05.2" becomes ":5", while "tcp/host:007" keeps
// its host and becomes "host:7".
TEST(CtmServerName, EveryNameOfOneServerGivesOneServer)
{
    const struct {
        std::string name;
        std::string server;
    } cases[] = {
        {":5", ":5"},
        {":05", ":5"},
        {":5.0", ":5"},
        {":05.1", ":5"},
        {"unix:5", ":5"},
        {"unix/:5", ":5"},
        {"localhost:05.2", ":5"},
        {":" + std::string(80, '0') + "5", ":5"},
        {"host:5.1", "host:5"},
        {"tcp/host:007", "host:7"},
        {":12", ":12"},
        // What the connection cannot read stays as it is.
        {"nonsense", "nonsense"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ctm::ServerOf(c.name), c.server) << c.name;
    }
}

class CtmStateFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The exact counts from ListStateFiles hold only if no state of another test lies in the
        // runtime directory. setenv copies the value, so the temporary string may end with the
        // statement.
        setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
        m_output.screen = 0;
        m_output.output = 66;
        m_output.name = "HDMI-A-0";
        m_output.connected = true;
        m_output.hasCtm = true;
    }

    // A failed stat marks the test as failed without ending it, and the zeroed struct then makes
    // the result 0.
    ino_t Inode(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_ino;
    }

    ctm::CtmOutput m_output;
};

TEST_F(CtmStateFiles, AServerNameOfAnyLengthFindsItsStateAgain)
{
    const std::string longHost(200, 'h');
    // The long name carries slashes and dots that would lead to another directory if they reached
    // the path.
    for (const std::string& server : {std::string(":5"), longHost + ".example/../x:5"}) {
        SCOPED_TRACE(server.size());
        std::string error;
        const std::string path = ctm::EnsureStateFile(server, m_output, error);
        ASSERT_FALSE(path.empty()) << error;
        const std::string name = path.substr(path.rfind('/') + 1);
        // The last four characters are left out as the suffix; the rest may hold only lower-case
        // hex digits and dashes.
        EXPECT_EQ(name.substr(0, name.size() - 4).find_first_not_of("0123456789abcdef-"),
                  std::string::npos)
            << name;
        // An equal path alone would not show that the file was kept, since a new one could have
        // taken its place.
        const ino_t first = Inode(path);
        EXPECT_EQ(ctm::EnsureStateFile(server, m_output, error), path) << error;
        EXPECT_EQ(Inode(path), first) << "the state was found again, not replaced";

        auto s = std::make_unique<ctm::CtmState>();
        ASSERT_TRUE(ctm::ReadStateFile(path, *s));
        EXPECT_TRUE(ctm::StateOfServer(*s, server));
        EXPECT_FALSE(ctm::StateOfServer(*s, server + "0"));
        // A match on the first 63 characters alone must not pass for the whole name.
        if (server.size() > 63) {
            EXPECT_FALSE(ctm::StateOfServer(*s, server.substr(0, 63)));
        }
    }
    EXPECT_EQ(ctm::ListStateFiles().size(), 2u);
}

TEST_F(CtmStateFiles, OneServerUnderTwoNamesHasOneStatePerOutput)
{
    std::string error;
    const std::string a = ctm::EnsureStateFile(ctm::ServerOf(":5"), m_output, error);
    const std::string b = ctm::EnsureStateFile(ctm::ServerOf("unix:05.0"), m_output, error);
    ASSERT_FALSE(a.empty()) << error;
    EXPECT_EQ(a, b);
    EXPECT_EQ(ctm::ListStateFiles().size(), 1u);
}

}  // namespace
