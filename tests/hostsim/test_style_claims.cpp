// What the README's controls reference says each style does where the styles differ, as the
// frames spanlet-host renders show it: the way a linear gradient runs, the way a fan spreads,
// the line Symmetrical mirrors about and where its copy goes with the default points, which trims
// take Easing, the turns Inherit Symmetry gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "files/png_io.h"
#include "small_project.h"

namespace hostsim {
namespace {

using test::describe;
using test::runTool;
using test::ToolRun;

// A 100x100 layer, Start (10, 10) and End (90, 90) unless a case says otherwise.
class StyleClaims : public test::SmallProject {
protected:
    Image render(std::vector<std::string> sets) {
        std::vector<std::string> args = {"render", project, "--size", "100x100", "--out", dir.file("f.png"), "-y", "-q",
                                         "--set", "Start=10,10", "--set", "End=90,90", "--set", "Line Width=3"};
        for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
        ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return readPng(dir.file("f.png"));
    }
    static bool drawn(const Image& image, int x, int y) { return image.rgba[(std::size_t(y) * image.width + x) * 4 + 3] > 128; }
};

// The largest difference in red among the opaque pixels of one column (byColumn) or one row.
int redSpread(const Image& image, bool byColumn) {
    std::map<int, std::pair<int, int>> range;  // column or row -> (least, most)
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
            if (p[3] != 255) continue;
            auto [it, fresh] = range.try_emplace(byColumn ? x : y, p[0], p[0]);
            it->second = {std::min<int>(it->second.first, p[0]), std::max<int>(it->second.second, p[0])};
        }
    }
    int spread = 0;
    for (const auto& [at, r] : range) spread = std::max(spread, r.second - r.first);
    return spread;
}

TEST_F(StyleClaims, ALinearGradientRunsAlongTheAxisInLineAndAcrossItInArcAndPipe) {
    for (const char* mode : {"Line", "Arc", "Pipe"}) {
        for (const char* axis : {"X", "Y"}) {
            const Image f = render({std::string("Mode=") + mode, std::string("Bezier Axis=") + axis, "Line Width=6",
                                    "Enable Gradient=on", "Start Color=#FF0000", "End Color=#0000FF"});
            // Along x (axis X in Line style): one colour down each column, changing from column to column.
            const bool alongX = (std::string(mode) == "Line") == (std::string(axis) == "X");
            EXPECT_LE(redSpread(f, alongX), 1) << mode << " " << axis;
            EXPECT_GT(redSpread(f, !alongX), 40) << mode << " " << axis;
        }
    }
}

TEST_F(StyleClaims, AFanSpreadsAcrossTheAxisInLineAndAlongItInArc) {
    // Three additional lines end a quarter of the way apart: at y 30, 50, 70 by x 90 in Line style,
    // at x 30, 50, 70 by y 90 in Arc style (axis X).
    const Image line = render({"Mode=Line", "Additional Lines=3", "Curvature=20"});
    const Image arc = render({"Mode=Arc", "Additional Lines=3", "Curvature=20"});
    // (The Arc's own last leg runs down x 90, so only the bottom row tells its fan apart.)
    for (int at : {30, 50, 70}) {
        EXPECT_TRUE(drawn(line, 89, at)) << at;
        EXPECT_FALSE(drawn(line, at, 89)) << at;
        EXPECT_TRUE(drawn(arc, at, 89)) << at;
    }
}

TEST_F(StyleClaims, SymmetricalMirrorsAlongTheAxisInLineAndPipeAndAcrossItInArc) {
    // Start (50, 10): the Arc's twin runs left to x 10; Line's and Pipe's mirror about y = 10 and
    // fall above the frame, leaving its left side empty.
    for (const char* mode : {"Line", "Arc", "Pipe"}) {
        const Image f = render({std::string("Mode=") + mode, "Symmetrical=on", "Start=50,10"});
        bool left = false;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < 40; ++x) left = left || drawn(f, x, y);
        }
        EXPECT_EQ(left, std::string(mode) == "Arc") << mode;
    }
}

TEST_F(StyleClaims, WithTheDefaultPointsTheMirrorCopyRunsOutOfTheFrameNearStart) {
    // Start (25, 25), End (75, 75): the copy leaves Start inside the frame and crosses its edge,
    // the top one in Line and Pipe style, the left one in Arc style (axis X); the frame without
    // the copy reaches neither edge.
    for (const char* mode : {"Line", "Arc", "Pipe"}) {
        const bool arc = std::string(mode) == "Arc";
        auto atEdge = [&](const Image& f) {
            bool reached = false;
            for (int i = 0; i < 100; ++i) reached = reached || (arc ? drawn(f, 0, i) : drawn(f, i, 0));
            return reached;
        };
        const std::vector<std::string> points = {std::string("Mode=") + mode, "Start=25%,25%", "End=75%,75%"};
        std::vector<std::string> mirrored = points;
        mirrored.push_back("Symmetrical=on");
        EXPECT_FALSE(atEdge(render(points))) << mode;
        EXPECT_TRUE(atEdge(render(mirrored))) << mode;
    }
}

TEST_F(StyleClaims, ASinglePipesTrimTakesNoEasing) {
    struct Case {
        std::vector<std::string> style;
        bool eased;
    } cases[] = {{{"Mode=Line"}, true}, {{"Mode=Pipe"}, false}, {{"Mode=Pipe", "Symmetrical=on"}, true}};
    for (const Case& c : cases) {
        std::vector<std::string> sets = c.style;
        sets.insert(sets.end(), {"Trim Paths/Enable=on", "Trim Paths/End=40", "Easing=None"});
        const Image linear = render(sets);
        sets.back() = "Easing=Expo";
        EXPECT_EQ(render(sets).rgba != linear.rgba, c.eased) << c.style.back();
    }
}

TEST_F(StyleClaims, InheritSymmetryGivesTheMirrorCopyTheTurnBeforeItsLine) {
    // Arc, two additional lines and their copies, Stagger 100 %: at End 25 % only the first of the
    // four turns has drawn, the main elbow (to the right of Start) or, inheriting, its copy (left).
    for (const char* inherit : {"off", "on"}) {
        const Image f = render({"Mode=Arc", "Symmetrical=on", std::string("Inherit Symmetry=") + inherit, "Start=50,10",
                                "Additional Lines=2", "Trim Paths/Enable=on", "Multi-line Stagger=100", "Trim Paths/End=25"});
        int left = 0, right = 0;
        for (int x = 0; x < f.width; ++x) (x < 50 ? left : right) += drawn(f, x, 11);
        EXPECT_EQ(left > 0, std::string(inherit) == "on") << inherit;
        EXPECT_EQ(right > 0, std::string(inherit) == "off") << inherit;
    }
}

}  // namespace
}  // namespace hostsim
