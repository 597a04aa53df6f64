// The fuzz targets' host, their checks and the input reader they share.
#include "fuzz_support.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "cairo_counter.h"
#include "fault_rules.h"

namespace fuzz {

// The static is filled by the first call, which the render target makes from LLVMFuzzerInitialize,
// so loading and start() happen before any input runs. If either throws, h stays uninitialised and
// the next call tries again.
hostsim::Host& host() {
    static std::unique_ptr<hostsim::Host> h = [] {
        auto started = std::make_unique<hostsim::Host>(SPANLET_MODULE_PATH);
        started->start();
        return started;
    }();
    return *h;
}

void broken(const std::string& what) {
    std::fprintf(stderr, "\n==== broken promise: %s\n", what.c_str());
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// The calls of a command and what the host noticed, for the message of a broken promise.
std::string transcript(const hostsim::CommandReport& report) {
    std::string text = "\n  calls:";
    for (const hostsim::CallRecord& call : report.calls) {
        text += "\n    " + call.name + (call.detail.empty() ? "" : " (" + call.detail + ")");
        if (call.injected) text += "  <- failed with " + std::to_string(call.injected);
    }
    for (const std::string& p : report.problems) text += "\n  host noticed: " + p;
    return text;
}

bool injected(const hostsim::CommandReport& report) {
    for (const hostsim::CallRecord& call : report.calls) {
        if (call.injected != PF_Err_NONE) return true;
    }
    return false;
}

void checkCommand(const hostsim::CommandReport& report, const std::string& what, bool emptyFrame,
                  bool cairoMayRunOut) {
    PF_Err expected = PF_Err_NONE;
    std::string failing = "no call failing";
    // Only the first injected failure sets the expectation, because the loop stops there. Its
    // expected result can still be PF_Err_NONE, for a call whose failure the command has to
    // survive.
    for (const hostsim::CallRecord& call : report.calls) {
        if (call.injected == PF_Err_NONE) continue;
        expected = sweep::expectationFor(call.name, call.injected, emptyFrame).result;
        failing = "\"" + call.name + "\" failing";
        break;
    }
    // A stroke can need more memory than there is (cairo reports out of memory for widths near
    // 1e15 on any frame); 512 is then the answer, with nothing drawn, which the caller checks.
    const sweep::CairoLive live = sweep::cairoLive();
    // This applies only while success is expected, so an injected failure that must give an error
    // keeps its own expected result.
    if (cairoMayRunOut && expected == PF_Err_NONE && report.result == PF_Err_INTERNAL_STRUCT_DAMAGED &&
        live.endedOutOfMemory > 0) {
        expected = PF_Err_INTERNAL_STRUCT_DAMAGED;
        failing = "cairo out of memory";
    }
    // The checks run from result to leftovers to cairo objects, and broken() ends the process, so
    // a message names the first one that failed.
    if (report.result != expected) {
        broken(what + ", " + failing + ": returned " + hostsim::describeError(report.result) + ", expected " +
               hostsim::describeError(expected) + transcript(report));
    }
    if (!hostsim::isClean(report)) {
        broken(what + ", " + failing + ": " + hostsim::leftoverSummary(report) + transcript(report));
    }
    if (!sweep::cairoBalanced(live)) broken(what + ", " + failing + ": " + sweep::describeCairo(live));
}

// At the end at_ stays put, so it never passes size_ and done() remains true.
std::uint8_t Input::u8() { return at_ < size_ ? data_[at_++] : 0; }

std::uint16_t Input::u16() {
    // The low byte is read in a statement of its own, because the operands of | have no fixed
    // order of evaluation. Bytes 34 12 give 0x1234.
    const std::uint16_t low = u8();
    return std::uint16_t(low | (u8() << 8));
}

std::uint32_t Input::u32() {
    const std::uint32_t low = u16();
    return low | (std::uint32_t(u16()) << 16);
}

double Input::f64() {
    const std::uint64_t low = u32();
    return std::bit_cast<double>(low | (std::uint64_t(u32()) << 32));
}

// Unlike the number readers this stops at the end instead of padding with zeros, so a huge length
// cannot build a string longer than the input.
std::string Input::text(std::size_t length) {
    std::string s;
    while (length-- > 0 && !done()) s += char(u8());
    return s;
}

double Input::slider(double low, double high) {
    const std::uint8_t tag = u8();
    if (tag == 0) return std::numeric_limits<double>::quiet_NaN();
    if (tag == 1) return std::numeric_limits<double>::infinity();
    if (tag == 2) return -std::numeric_limits<double>::infinity();
    if (tag == 3) return -0.0;
    if (tag < 192) {
        const double unit = u16() / 65535.0;
        const double spread = tag < 128 ? 1.0 : 10.0;
        // For low 0, high 100 and tag 128, mid is 50 and half is 500, so the u16 runs from -450 to
        // 550.
        const double mid = (low + high) / 2, half = (high - low) / 2 * spread;
        return mid - half + 2 * half * unit;
    }
    return f64();
}

std::int32_t Input::choice() {
    const std::uint8_t tag = u8();
    // Tag 0 gives -1 and tag 7 gives 6, so values just outside a short list turn up often.
    return tag < 250 ? tag % 8 - 1 : i32();
}

std::int32_t Input::fixedPoint() {
    const std::uint8_t tag = u8();
    if (tag >= 224) return i32();
    const std::int32_t pixels = i16();
    // The sum stays inside an int32: the largest is 32767 * 65536 + 255 * 256 = 2147483392. Pixels
    // -1 with fraction byte 128 give -32768, which is -0.5.
    return pixels * 65536 + u8() * 256;
}

hostsim::FaultPlan faultFrom(std::uint8_t byte) {
    if (byte >= 32) return {};
    return {hostsim::failCallAt(byte, sweep::kInjected)};
}

}  // namespace fuzz
