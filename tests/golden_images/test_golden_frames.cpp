// Golden frames: each case rendered through the substitute host and compared with tests/golden/<case>.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "golden_cases.h"
#include "started_host.h"

namespace spanlet::golden {

// Test names and failure lines show the case by its name.
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

namespace {

namespace fs = std::filesystem;

std::string goldenPath(const std::string& name) { return std::string(SPANLET_GOLDEN_DIR) + "/" + name + ".png"; }

class GoldenFrame : public spanlet::test::StartedHost<::testing::TestWithParam<GoldenCase>> {};

TEST_P(GoldenFrame, MatchesWithinItsTolerance) {
    const GoldenCase& c = GetParam();
    const hostsim::Image actual = renderCase(*host_, c);

    const fs::path outDir = SPANLET_GOLDEN_OUT_DIR;
    const std::string actualPath = (outDir / (std::string(c.name) + ".actual.png")).string();
    const std::string diffPath = (outDir / (std::string(c.name) + ".diff.png")).string();
    // What an earlier failing run left would otherwise pass for this run's.
    fs::remove(actualPath);
    fs::remove(diffPath);
    const std::string refresh = std::string("if the change is intended, look at the images, then run: "
                                            "scripts/refresh-golden.sh --images <build>/bin ") + c.name;

    // The output folder is made only for a frame that has something to show.
    const auto keep = [&](const std::string& path, const hostsim::Image& image) {
        fs::create_directories(outDir);
        hostsim::writePng(path, image);
    };
    const std::string golden = goldenPath(c.name);
    if (!fs::exists(golden)) {
        keep(actualPath, actual);
        FAIL() << "no golden " << golden << "; the frame is in " << actualPath << "\n" << refresh;
    }
    const hostsim::Image expected = hostsim::readPng(golden);
    const Comparison result = compareImages(expected, actual, c.tolerance);
    if (!result.withinTolerance) {
        keep(actualPath, actual);
        keep(diffPath, differenceImage(expected, actual, c.tolerance));
        ADD_FAILURE() << c.name << ": " << describe(result, c.tolerance, expected.width * expected.height)
                      << "\ntolerance: " << c.tolerance.why << "\ngolden:     " << golden
                      << "\nactual:     " << actualPath << "\ndifference: " << diffPath << " (red: beyond "
                      << c.tolerance.noise << " levels)\n"
                      << refresh;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenFrame, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// Frames that differ only in what they are there for must be told apart by the tolerance, or a
// golden could not catch the fault it was made for.
TEST(GoldenTolerances, TellApartFramesThatDifferOnlyInTheirFeature) {
    const std::pair<const char*, const char*> pairs[] = {
        {"caps_butt", "caps_round"},
        {"caps_round", "caps_projecting"},
        {"caps_projecting", "caps_butt"},
        {"gradient_linear_line", "gradient_linear_arc"},
    };
    for (const auto& [name, other] : pairs) {
        const GoldenCase* c = findCase(name);
        ASSERT_NE(c, nullptr) << name;
        ASSERT_TRUE(fs::exists(goldenPath(name)) && fs::exists(goldenPath(other))) << name << ", " << other;
        const Comparison result =
            compareImages(hostsim::readPng(goldenPath(name)), hostsim::readPng(goldenPath(other)), c->tolerance);
        EXPECT_FALSE(result.withinTolerance) << name << " passes for " << other;
    }
}

}  // namespace
}  // namespace spanlet::golden
