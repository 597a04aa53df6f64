// One substitute host with the real module, started once per test suite and owned by it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/host.h"

namespace spanlet::test {

// Base is the gtest fixture to build on: ::testing::Test, or TestWithParam<Case> for a table.
template <class Base>
class StartedHost : public Base {
protected:
    static void SetUpTestSuite() {
        host_ = std::make_unique<hostsim::Host>(SPANLET_MODULE_PATH);
        host_->start();
    }
    static void TearDownTestSuite() { host_.reset(); }

    static inline std::unique_ptr<hostsim::Host> host_;
};

using StartedHostTest = StartedHost<::testing::Test>;

}  // namespace spanlet::test
