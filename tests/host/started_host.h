// One substitute host with the real module, started once per test suite and owned by it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host.h"

namespace spanlet::test {

class StartedHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host_ = std::make_unique<hostsim::Host>(SPANLET_MODULE_PATH);
        host_->start();
    }
    static void TearDownTestSuite() { host_.reset(); }

    static inline std::unique_ptr<hostsim::Host> host_;
};

}  // namespace spanlet::test
