// Writes the golden frames of the named cases (or all) into a directory; run by scripts/refresh-golden.sh.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "golden_cases.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: spanlet-golden-frames [--module MODULE] OUT_DIR [CASE...]\n"
                 "  renders each case (default: every case) and writes OUT_DIR/<case>.png\n"
                 "cases:");
    // The usage text ends at "cases:" without a newline, so the names follow on the same line. The
    // result 2 marks a bad command line; a failed render gives 1 in main.
    for (const auto& c : spanlet::golden::goldenCases()) std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string module = SPANLET_MODULE_PATH;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Recognised only as the first argument and with a value after it. A lone "--module" stays in
    // args and ends in the usage text through the leading-dash check below.
    if (args.size() >= 2 && args[0] == "--module") {
        module = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0].rfind("-", 0) == 0) return usage();
    const std::string outDir = args[0];
    std::vector<const spanlet::golden::GoldenCase*> cases;
    // Every name is looked up before the host starts, so a mistyped one writes no image at all.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const auto* c = spanlet::golden::findCase(args[i]);
        if (!c) {
            std::fprintf(stderr, "spanlet-golden-frames: no case named \"%s\"\n", args[i].c_str());
            return usage();
        }
        cases.push_back(c);
    }
    if (cases.empty()) {
        // The reference matters: the stored addresses must point into the table, not at a loop
        // copy.
        for (const auto& c : spanlet::golden::goldenCases()) cases.push_back(&c);
    }
    try {
        hostsim::Host host(module);
        host.start();
        // One host renders all the cases in turn. An exception ends the loop, and images written
        // before it stay in the directory.
        for (const auto* c : cases) {
            const std::string path = outDir + "/" + c->name + ".png";
            hostsim::writePng(path, spanlet::golden::renderCase(host, *c));
            std::printf("wrote %s\n", path.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spanlet-golden-frames: %s\n", e.what());
        return 1;
    }
    return 0;
}
