// The committed fidelity report is what the tool produces today: a change of
// a model, of the colorimetry or of the report itself must come with the
// regenerated docs/fidelity.md and docs/fidelity/*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tools/hueweave-fidelity/fidelityreport.h"

namespace {

std::string ReadCommitted(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(FidelityReport, TheCommittedReportIsTheToolsOutput)
{
    const std::filesystem::path docs = std::filesystem::path(HUEWEAVE_SOURCE_DIR) / "docs";
    const ReportFiles files = BuildFidelityReport();
    ASSERT_TRUE(files.count("fidelity.md"));
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(std::filesystem::exists(docs / name))
            << name << " is missing: run hueweave-fidelity docs";
        EXPECT_TRUE(ReadCommitted(docs / name) == bytes)
            << name << " differs from the tool's output: run hueweave-fidelity docs";
    }
    // No picture is left over from an earlier report.
    for (const auto& entry : std::filesystem::directory_iterator(docs / "fidelity")) {
        EXPECT_TRUE(files.count("fidelity/" + entry.path().filename().string()))
            << entry.path() << " is no longer produced";
    }
}

TEST(FidelityReport, ShowsTheMeasuredFiguresOfTheReferences)
{
    // The figures the report exists for: Hueweave against each reference
    // on the sRGB grid, and greys exactly neutral.
    const std::string md = BuildFidelityReport().at("fidelity.md");
    for (const char* row : {
             "| protan | Viénot 1999 | 2.03 / 4.29 / 5.21 |",
             "| deutan | Viénot 1999 | 2.09 / 4.59 / 5.66 |",
             "| protan | Brettel 1997 | 3.96 / 7.53 / 10.43 |",
             "| deutan | Brettel 1997 | 4.48 / 8.05 / 10.39 |",
             "| tritan | Brettel 1997 | 6.53 / 12.74 / 16.13 |",
             "| protan | Machado 2009 | 4.36 / 9.76 / 12.71 |",
             "| deutan | Machado 2009 | 2.97 / 6.16 / 8.36 |",
             "| tritan | Machado 2009 | 7.23 / 15.04 / 20.87 |",
             "| protan | 0.000 | 0.000 | 0.000 | 0.000 |",
         }) {
        EXPECT_NE(md.find(row), std::string::npos) << row;
    }
}
