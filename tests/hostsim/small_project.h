// What the render tests start from: a fresh project of four small frames in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace hostsim::test {

inline bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// 64x36 at 10 fps, four frames, every control at its default.
class SmallProject : public ::testing::Test {
protected:
    void SetUp() override {
        project = dir.file("p.json");
        ToolRun made = runTool({"new", project, "--size", "64x36", "--fps", "10", "--duration", "4"});
        ASSERT_EQ(made.exitCode, 0) << describe(made);
    }
    ScratchDir dir;
    std::string project;
};

}  // namespace hostsim::test
