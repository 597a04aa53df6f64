// The largest frame a host may ask for, and allocations that must not grow with a control's value.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "actions/effect_commands.h"
#include "geometry/curve_record.h"
#include "host/param_index.h"
#include "project/project.h"
#include "render/frame_render.h"
#include "sweep_commands.h"

namespace spanlet {
namespace {

// The host's largest layer: 30000 pixels a side.
constexpr int kHostMaxSide = 30000;
constexpr std::size_t kRowBytes = std::size_t(kHostMaxSide) * 4;
// Rows per block: 64 rows of 120000 bytes are a whole number of pages.
constexpr std::size_t kBlockRows = 64;
constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kGigabyte = std::size_t(1) << 30;

// A 30000 x 30000 world (3.6 GB of address space) whose rows repeat one 7.7 MB block of memory:
// the same block is mapped again and again, row 64 sharing row 0's bytes and so on. What any row
// receives shows in the block, so "nothing was drawn" is a question about 7.7 MB.
class RepeatedRowsWorld {
public:
    explicit RepeatedRowsWorld(std::size_t baseOffset) {
        blockBytes_ = kBlockRows * kRowBytes;
        const std::size_t blocks = (std::size_t(kHostMaxSide) + kBlockRows - 1) / kBlockRows + 1;
        span_ = blocks * blockBytes_;
        fd_ = memfd_create("spanlet-largest-frame", 0);
        if (fd_ < 0 || ftruncate(fd_, off_t(blockBytes_)) != 0) return;
        void* area = mmap(nullptr, span_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area == MAP_FAILED) return;
        area_ = static_cast<std::uint8_t*>(area);
        for (std::size_t b = 0; b < blocks; ++b) {
            if (mmap(area_ + b * blockBytes_, blockBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd_, 0) ==
                MAP_FAILED) {
                return;
            }
        }
        std::memset(area_, kUntouched, blockBytes_);
        def.width = def.height = kHostMaxSide;
        def.rowbytes = A_long(kRowBytes);
        def.extent_hint = PF_Rect{0, 0, kHostMaxSide, kHostMaxSide};
        def.data = reinterpret_cast<PF_Pixel*>(area_ + baseOffset);
        ok_ = true;
    }
    ~RepeatedRowsWorld() {
        if (area_) munmap(area_, span_);
        if (fd_ >= 0) close(fd_);
    }
    RepeatedRowsWorld(const RepeatedRowsWorld&) = delete;
    RepeatedRowsWorld& operator=(const RepeatedRowsWorld&) = delete;

    bool ok() const { return ok_; }
    // Whether any byte of the block holds something other than what the host's fill or the
    // test left there.
    bool holdsOnly(std::uint8_t a, std::uint8_t b) const {
        return std::all_of(area_, area_ + blockBytes_, [&](std::uint8_t v) { return v == a || v == b; });
    }

    PF_LayerDef def{};

private:
    int fd_ = -1;
    std::uint8_t* area_ = nullptr;
    std::size_t span_ = 0;
    std::size_t blockBytes_ = 0;
    bool ok_ = false;
};

struct LargestFrameCase {
    const char* name;
    std::size_t baseOffset;  // 1: the rows are not 32-bit aligned, so cairo needs a surface of its own
    std::size_t drawingLimit;  // cairo's and pixman's requests above this fail (0: none)
    bool mustFail;
};

// Resets the limit however the test ends.
struct NoDrawingLimit {
    ~NoDrawingLimit() { sweep::setDrawingLimit(0); }
};

class LargestFrame : public ::testing::TestWithParam<LargestFrameCase> {};

// Drawn straight into the host's rows or on a surface of cairo's own (3.6 GB, which this machine
// may or may not give): no crash, nothing left behind, and a failure leaves no drawing in the
// frame. Where cairo cannot have the memory, the render fails with 512.
TEST_P(LargestFrame, RendersOrFailsWithoutAPartialFrame) {
    NoDrawingLimit reset;
    sweep::setDrawingLimit(GetParam().drawingLimit);
    RepeatedRowsWorld output(GetParam().baseOffset);
    ASSERT_TRUE(output.ok()) << "cannot map the frame";
    hostsim::Host& host = sweep::freshHost();
    // The output stands in for the input layer too: without compositing nothing reads it.
    hostsim::ParamBlock params(host.controls(), hostsim::effectInstance(host.project()), output.def,
                               hostsim::Downsample{}, kHostMaxSide, kHostMaxSide);
    hostsim::CommandOptions o;
    o.layerWidth = o.layerHeight = kHostMaxSide;
    sweep::Outcome out = sweep::during([&] { return host.run(PF_Cmd_RENDER, o, params.data(), &output.def); });
    for (const std::string& line : sweep::leftovers(out)) ADD_FAILURE() << line;
    if (GetParam().mustFail) {
        EXPECT_EQ(out.report.result, PF_Err_INTERNAL_STRUCT_DAMAGED);
    } else if (GetParam().baseOffset == 0) {
        // Drawn into the host's own rows: nothing of the frame's size is allocated, so it succeeds.
        EXPECT_EQ(out.report.result, PF_Err_NONE) << hostsim::describeError(out.report.result);
    } else {
        EXPECT_TRUE(out.report.result == PF_Err_NONE || out.report.result == PF_Err_INTERNAL_STRUCT_DAMAGED)
            << hostsim::describeError(out.report.result);
    }
    if (out.report.result != PF_Err_NONE) {
        EXPECT_TRUE(output.holdsOnly(0, kUntouched)) << "a failed render left a partial frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LargestFrame,
                         ::testing::Values(LargestFrameCase{"DrawnIntoTheHostsRows", 0, 0, false},
                                           LargestFrameCase{"OnASurfaceOfCairosOwn", 1, 0, false},
                                           LargestFrameCase{"OnASurfaceCairoCannotHave", 1, kGigabyte, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The trim list and the path record grow with the lines, and the lines stop at the control's
// limit (1,000 additional ones), whatever Additional Lines holds: no count beyond it asks for a
// larger block or for more blocks than the limit itself.
TEST(AllocationBounds, TrimListStopsAtTheLineLimit) {
    struct Case {
        const char* name;
        double additionalLines;
    } cases[] = {
        {"1000", 1000},
        {"a million", 1e6},
        {"1e300", 1e300},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
    };
    std::size_t allocationsAtTheLimit = 0;
    std::size_t largestAtTheLimit = 0;
    for (const Case& c : cases) {
        hostsim::Host& host = sweep::freshHost();
        hostsim::Project& project = host.project();
        hostsim::ProjectSettings settings;
        settings.width = 64;
        settings.height = 48;
        project = hostsim::newProject(host.controls(), settings);
        hostsim::applyAssignments(project, host.controls(),
                                  {"Style/Symmetrical=on", "Trim Paths/Enable=on",
                                   "Trim Paths/Multi-Line Params/Inherit Symmetry=on"});
        // Beyond the control's range, as an expression or an old project can hand it over.
        const hostsim::Control& lines = host.controls()[spanlet::kParamAdditionalLines - 1];
        hostsim::effectInstance(project).values[lines.id].number = c.additionalLines;
        hostsim::RenderSettings rs;
        rs.layerWidth = 64;
        rs.layerHeight = 48;
        hostsim::RenderResult r;
        const sweep::Outcome o = sweep::during([&] {
            r = hostsim::renderFrame(host, hostsim::effectInstance(project), rs);
            return r.report;
        });
        EXPECT_EQ(o.report.result, PF_Err_NONE) << c.name;
        if (c.additionalLines == 1000) {
            allocationsAtTheLimit = o.allocations.moduleNew;
            largestAtTheLimit = o.allocations.largestNew;
        }
        // No more work than at the limit itself (NaN draws one line pair, so less).
        EXPECT_LE(o.allocations.moduleNew, allocationsAtTheLimit) << c.name;
        EXPECT_LE(o.allocations.largestNew, largestAtTheLimit) << c.name;
    }
    EXPECT_GT(allocationsAtTheLimit, 0u);
    // The interval list of every line at least (kMaxLines of them), so the limit case really built it.
    EXPECT_GE(largestAtTheLimit, spanlet::kMaxLines * sizeof(A_FloatPoint));
}

}  // namespace
}  // namespace spanlet
