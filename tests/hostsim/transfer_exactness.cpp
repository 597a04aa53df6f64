// Every (drawing alpha, layer alpha, drawing channel, layer channel) composited behind, against the
// integer formula written out here, through each path of the compositing: a run of sixteen alike
// pixels, a block of four after it, a lone pixel after that, and the per-pixel formula itself.
// Usage: transfer_exactness [--stride K] [--opacity A[,B...]] [--threads T]
//   K = 1 is all 2^32 cases an opacity; a larger odd stride checks every K-th case.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "embed/behind_composite.h"

namespace {

// The formula with integers only: in units of 1/65025, each result rounded to nearest, halves up.
PF_Pixel reference(PF_Pixel d, PF_Pixel s, unsigned opacity) {
    const std::uint64_t a = d.alpha, sa = std::uint64_t(s.alpha) * opacity;
    const std::uint64_t total = a * 65025 + sa * (255 - a);
    if (total == 0) return PF_Pixel{0, 0, 0, 0};
    auto channel = [&](std::uint64_t cd, std::uint64_t cs) {
        return A_u_char((2 * (cd * a * 65025 + cs * sa * (255 - a)) + total) / (2 * total));
    };
    return PF_Pixel{A_u_char((2 * total + 65025) / 130050), channel(d.red, s.red), channel(d.green, s.green),
                    channel(d.blue, s.blue)};
}

bool same(PF_Pixel a, PF_Pixel b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Case i: drawing alpha, layer alpha, drawing channel, layer channel from its four bytes. Green and
// blue take other pairs, so each call checks three channel pairs.
void pixelsOf(std::uint32_t i, PF_Pixel& d, PF_Pixel& s) {
    const A_u_char ad = A_u_char(i >> 24), as = A_u_char(i >> 16), cd = A_u_char(i >> 8), cs = A_u_char(i);
    d = PF_Pixel{ad, cd, A_u_char(255 - cd), A_u_char(cd ^ 0x5A)};
    s = PF_Pixel{as, cs, A_u_char(cs * 7 + 3), A_u_char(255 - cs)};
}

PF_EffectWorld worldOf(PF_Pixel* p, int n) {
    PF_EffectWorld w{};
    w.width = n;
    w.height = 1;
    w.rowbytes = n * 4;
    w.data = p;
    return w;
}

struct Range {
    std::uint64_t first, last, stride;
};

std::uint64_t check(Range r, unsigned opacity, std::atomic<bool>& reported) {
    std::uint64_t bad = 0;
    constexpr int kRow = 16 + 4 + 1;
    PF_Pixel drawing[kRow], layer[kRow];
    PF_EffectWorld dw = worldOf(drawing, kRow), lw = worldOf(layer, kRow);
    for (std::uint64_t k = r.first; k < r.last; k += r.stride) {
        PF_Pixel d, s;
        pixelsOf(std::uint32_t(k), d, s);
        const PF_Pixel want = reference(d, s, opacity);
        std::fill(drawing, drawing + kRow, d);
        std::fill(layer, layer + kRow, s);
        hostsim::compositeBehind(lw, PF_Rect{0, 0, kRow, 1}, A_u_char(opacity), 0, 0, dw);
        const PF_Pixel direct = hostsim::behindPixel(d, s, A_u_char(opacity));
        if (!same(drawing[0], want) || !same(drawing[16], want) || !same(drawing[20], want) || !same(direct, want)) {
            if (!reported.exchange(true)) {
                std::fprintf(stderr, "mismatch at opacity %u: drawing (%u,%u,%u,%u) layer (%u,%u,%u,%u)\n", opacity,
                             d.alpha, d.red, d.green, d.blue, s.alpha, s.red, s.green, s.blue);
            }
            ++bad;
        }
    }
    return bad;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t stride = 1;
    std::vector<unsigned> opacities{255};
    unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--stride") {
            stride = std::strtoull(value.c_str(), nullptr, 10);
        } else if (flag == "--threads") {
            threads = unsigned(std::strtoul(value.c_str(), nullptr, 10));
        } else if (flag == "--opacity") {
            opacities.clear();
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                opacities.push_back(unsigned(std::strtoul(value.substr(at, comma - at).c_str(), nullptr, 10)));
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "transfer_exactness: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    if (argc % 2 == 0 || stride < 1 || threads < 1 ||
        std::any_of(opacities.begin(), opacities.end(), [](unsigned o) { return o > 255; })) {
        std::fprintf(stderr, "usage: transfer_exactness [--stride K>=1] [--opacity 0..255[,...]] [--threads T>=1]\n");
        return 2;
    }
    int failed = 0;
    for (unsigned opacity : opacities) {
        const auto begin = std::chrono::steady_clock::now();
        const std::uint64_t all = std::uint64_t(1) << 32;
        std::atomic<std::uint64_t> bad{0};
        std::atomic<bool> reported{false};
        std::vector<std::thread> pool;
        // Thread t takes the cases of every threads-th slice of 2^24, each slice walked by stride.
        const std::uint64_t slice = std::uint64_t(1) << 24;
        std::atomic<std::uint64_t> next{0};
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (std::uint64_t s; (s = next.fetch_add(1)) < all / slice;) {
                    const std::uint64_t first = s * slice, offset = (stride - first % stride) % stride;
                    bad += check(Range{first + offset, first + slice, stride}, opacity, reported);
                }
            });
        }
        for (std::thread& t : pool) t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const std::uint64_t cases = (all + stride - 1) / stride;
        std::printf("transfer exactness: opacity %u, %llu cases (every %llu), %llu mismatches, %.1f s on %u threads\n",
                    opacity, static_cast<unsigned long long>(cases), static_cast<unsigned long long>(stride),
                    static_cast<unsigned long long>(bad.load()), seconds, threads);
        if (bad) failed = 1;
    }
    return failed;
}
