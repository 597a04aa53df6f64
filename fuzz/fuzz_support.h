// What the fuzz targets share: one started host, the input reader, the checks every command gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host.h"

namespace fuzz {

// Started once per process: the module stays loaded, as a host keeps it.
hostsim::Host& host();

// Prints what was wrong and aborts, so that libFuzzer keeps the input that showed it.
[[noreturn]] void broken(const std::string& what);

// The result a command must have when the call it shows failing fails (or none does), nothing
// left behind, every cairo object destroyed. emptyFrame: a render of an output without pixels.
// cairoMayRunOut: the command may draw what cairo has no memory for (widths near 1e15 px), and
// then 512 is its result; the caller checks that the frame was left alone.
void checkCommand(const hostsim::CommandReport& report, const std::string& what, bool emptyFrame = false,
                  bool cairoMayRunOut = false);

// Whether a call of the command was made to fail.
bool injected(const hostsim::CommandReport& report);

// Reads the input front to back, little-endian; past its end every read gives zero bytes. The
// layout each target reads is written out in fuzz/seeds.py, which makes the seed corpus.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t u8();
    std::uint16_t u16();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    double f64();
    std::string text(std::size_t length);

    // A float slider's value: tag 0-3 NaN, +inf, -inf, -0; 4-127 in [low, high] from a u16;
    // 128-191 in ten times that range; 192-255 any 64-bit pattern.
    double slider(double low, double high);
    // A popup or checkbox value: a byte below 250 gives -1..6; 250 and up, any int32 that follows.
    std::int32_t choice();
    // A 16.16 point coordinate: a byte below 224 and pixels from an i16 plus a u8 fraction;
    // 224 and up, any int32 that follows.
    std::int32_t fixedPoint();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A fault plan from one byte: below 32, the call at that position of the command fails with
// the sweep's code; otherwise none.
hostsim::FaultPlan faultFrom(std::uint8_t byte);

}  // namespace fuzz
