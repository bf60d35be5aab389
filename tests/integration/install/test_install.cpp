// An installed tree, as `cmake --install` makes it: the programs run from it
// alone, find our libraries through their own RUNPATH, and the tree holds
// what a package ships and nothing for developers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hwversion.h"
#include "tests/support/hwtest.h"
#include "tests/support/installtree.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kPrograms = {"hueweave", "hueweave-sim", "hueweave-vmon"};

bool IsElf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in.gcount() == 4 && std::string(magic, 4) ==
                                   "\x7f"
                                   "ELF";
}

// The program run as a user would start it: LD_LIBRARY_PATH not set.
hwtest::RunResult RunInstalled(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"-u", "LD_LIBRARY_PATH", program};
    all.insert(all.end(), args.begin(), args.end());
    return hwtest::Run("/usr/bin/env", all);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tree = hwtest::InstallTree();
        ASSERT_FALSE(HasFailure());
        for (const auto& e : fs::recursive_directory_iterator(m_tree.root)) {
            if (!e.is_directory()) {
                m_files.insert(fs::relative(e.path(), m_tree.root + m_tree.prefix).string());
            }
        }
    }

    bool Has(const std::string& relative) const { return m_files.count(relative) > 0; }

    std::vector<std::string> Under(const std::string& folder) const
    {
        std::vector<std::string> found;
        for (const auto& f : m_files) {
            if (f.rfind(folder + "/", 0) == 0) {
                found.push_back(f.substr(folder.size() + 1));
            }
        }
        return found;
    }

    hwtest::InstalledTree m_tree;
    std::set<std::string> m_files;  // relative to the prefix
};

TEST_F(InstalledTree, ProgramsRunFromThePrefixWithNothingElseSet)
{
    const std::string bin = m_tree.Path("bin/");

    const auto version = RunInstalled(bin + "hueweave", {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "Hueweave Version " HUEWEAVE_VERSION "\n");

    // The installed tool gives exactly what the build tree's does.
    const auto installed = RunInstalled(bin + "hueweave-sim", {"matrix", "--type", "P"});
    const auto built = hwtest::Run(hwtest::BinPath("hueweave-sim"), {"matrix", "--type", "P"});
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_NE(installed.out.find("\"rgbToRgb\""), std::string::npos);
    EXPECT_EQ(installed.out, built.out);

    const auto add = RunInstalled(bin + "hueweave-vmon", {"add", "QV-B05", "00000042"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    const auto list = RunInstalled(bin + "hueweave-vmon", {"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("00000042"), std::string::npos) << list.out;
}

TEST_F(InstalledTree, EveryLibraryIsFoundInTheTreeThroughARelativeRunpath)
{
    const std::string root = m_tree.root + m_tree.prefix + "/";
    int elves = 0;
    for (const auto& f : m_files) {
        if (!IsElf(root + f)) {
            continue;
        }
        ++elves;
        const auto dynamic = hwtest::Run("/usr/bin/readelf", {"-d", root + f});
        ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err;
        EXPECT_EQ(dynamic.out.find("(RPATH)"), std::string::npos) << f << " has an RPATH";
        for (const auto& line : Lines(dynamic.out)) {
            if (line.find("(RUNPATH)") != std::string::npos) {
                // Only folders relative to the file itself: the tree may be moved.
                const auto open = line.find('[');
                EXPECT_EQ(line.compare(open + 1, 7, "$ORIGIN"), 0) << f << ": " << line;
                EXPECT_EQ(line.find(':', open), std::string::npos) << f << ": " << line;
            }
        }
        const auto ldd = hwtest::Run("/usr/bin/env", {"-u", "LD_LIBRARY_PATH", "ldd", root + f});
        ASSERT_EQ(ldd.exitCode, 0) << f << ldd.err;
        for (const auto& line : Lines(ldd.out)) {
            EXPECT_EQ(line.find("not found"), std::string::npos) << f << ": " << line;
            EXPECT_EQ(line.find(HUEWEAVE_BUILD_DIR), std::string::npos)
                << f << " takes a library from the build tree: " << line;
        }
        // Each of our libraries it needs comes from the tree's private folder.
        for (const auto& line : Lines(ldd.out)) {
            const auto arrow = line.find(" => ");
            if (arrow == std::string::npos) {
                continue;
            }
            const auto start = line.find_first_not_of(" \t");
            const std::string name = line.substr(start, arrow - start);
            const bool ours =
                std::any_of(m_files.begin(), m_files.end(),
                            [&](const std::string& g) { return fs::path(g).filename() == name; });
            if (ours) {
                EXPECT_NE(line.find(m_tree.root), std::string::npos) << f << ": " << line;
            }
        }
    }
    EXPECT_GE(elves, 3);
}

TEST_F(InstalledTree, HoldsWhatAPackageShipsAndNothingForDevelopers)
{
    // Nothing outside the prefix, even from a rule with an absolute folder.
    for (const auto& e : fs::directory_iterator(m_tree.root)) {
        EXPECT_EQ(e.path().filename(), "opt") << e.path();
    }

    std::vector<std::string> bin = Under("bin");
    std::sort(bin.begin(), bin.end());
    EXPECT_EQ(bin, kPrograms);

    std::vector<std::string> libs;
    for (const auto& f : m_files) {
        if (f.rfind("lib", 0) == 0) {
            libs.push_back(f);
        }
    }
    EXPECT_FALSE(libs.empty());
    for (const auto& f : libs) {
        // lib/hueweave or lib/<multiarch>/hueweave, versioned names only.
        EXPECT_EQ(fs::path(f).parent_path().filename(), "hueweave") << f;
        EXPECT_NE(f.find(".so."), std::string::npos) << f << " is not a versioned library";
    }
    for (const auto& f : m_files) {
        const auto ext = fs::path(f).extension();
        EXPECT_TRUE(ext != ".h" && ext != ".a" && ext != ".cmake" && ext != ".pc") << f;
        struct stat st {};
        ASSERT_EQ(lstat((m_tree.root + m_tree.prefix + "/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << f << " is writable by anyone";
    }

    for (const auto& p : kPrograms) {
        EXPECT_TRUE(Has("share/man/man1/" + p + ".1.gz")) << p << " has no manual page";
    }
    for (const char* f : {"share/applications/org.hueweave.hueweave.desktop",
                          "etc/xdg/autostart/org.hueweave.hueweave.desktop",
                          "share/metainfo/org.hueweave.hueweave.metainfo.xml",
                          "share/icons/hicolor/scalable/apps/org.hueweave.hueweave.svg",
                          "share/icons/hicolor/16x16/apps/org.hueweave.hueweave.png"}) {
        EXPECT_TRUE(Has(f)) << f;
    }
    EXPECT_TRUE(Has("share/doc/hueweave/copyright"));
    EXPECT_TRUE(Has("share/doc/hueweave/changelog.gz"));
}

}  // namespace

// scripts/run builds only the target hueweave_installable, without the tests
// and benchmarks; `cmake --install` after it must find every file it copies.
// Each file of the build tree that an install rule names is therefore an
// input of that target.
TEST(Installable, TheInstallableTargetBuildsEverythingAnInstallationCopies)
{
    const fs::path build = fs::canonical(HUEWEAVE_BUILD_DIR);
    if (!fs::exists(build / "build.ninja")) {
        GTEST_SKIP() << "not a Ninja build tree";
    }
    // Every file the target needs, built on the way or not, as the nodes of
    // its part of the build graph; and every file some build step makes.
    const auto graph =
        hwtest::Run("ninja", {"-C", build.string(), "-t", "graph", "hueweave_installable"});
    ASSERT_EQ(graph.exitCode, 0) << graph.err;
    const auto targets = hwtest::Run("ninja", {"-C", build.string(), "-t", "targets", "all"});
    ASSERT_EQ(targets.exitCode, 0) << targets.err;
    const auto absolute = [&](const std::string& path) {
        return fs::path(path).is_absolute() ? path : (build / path).string();
    };
    std::set<std::string> needed;
    const std::regex label(R"re(\[label="([^"]+)"\])re");
    for (std::sregex_iterator it(graph.out.begin(), graph.out.end(), label), stop; it != stop;
         ++it) {
        needed.insert(absolute((*it)[1]));
    }
    std::set<std::string> made;
    for (const std::string& line : Lines(targets.out)) {
        made.insert(absolute(line.substr(0, line.rfind(": "))));
    }
    std::set<std::string> installed;
    const std::regex quoted("\"(" + build.string() + "/[^\"]+)\"");
    for (const auto& e : fs::recursive_directory_iterator(build)) {
        if (e.path().filename() != "cmake_install.cmake") {
            continue;
        }
        const std::string script = hwtest::ReadFile(e.path().string());
        // Only the files an install rule copies: those after FILES.
        for (std::size_t at = script.find("file(INSTALL "); at != std::string::npos;
             at = script.find("file(INSTALL ", at + 1)) {
            const std::size_t files = script.find(" FILES ", at);
            const std::size_t end = script.find(")\n", at);
            if (files == std::string::npos || files > end) {
                continue;
            }
            const std::string list = script.substr(files, end - files);
            for (std::sregex_iterator it(list.begin(), list.end(), quoted), stop; it != stop;
                 ++it) {
                installed.insert((*it)[1]);
            }
        }
    }
    ASSERT_GT(installed.size(), 10u) << "no install rules found below " << build;
    for (const std::string& file : installed) {
        // A file written when the tree is configured is there anyway.
        EXPECT_TRUE(!made.count(file) || needed.count(file))
            << file << " is installed but not built by the target";
    }
}
