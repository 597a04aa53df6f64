// What spanlet-host says about its own words: usage mistakes (with the nearest valid option) and --version.
#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/commands.h"
#include "actions/user_actions.h"
#include "project/values.h"

#ifndef SPANLET_TOOL_VERSION
#error "SPANLET_TOOL_VERSION must be defined by the build"
#endif

namespace hostsim::cli {

namespace {

// "--set Line Width=5": the shell split a control's name at its space, and CLI11 saw a word it did
// not expect; the user needs to hear to quote the name, not which word was extra.
std::string splitSetHint(int argc, char** argv) {
    for (int i = 1; i + 2 < argc; ++i) {
        const std::string option = argv[i], word = argv[i + 1], next = argv[i + 2];
        if (option == "--set" && word.find('=') == std::string::npos && !isOptionWord(word) &&
            next.find('=') != std::string::npos && !isOptionWord(next)) {
            return quoteMessage(word, next);
        }
    }
    return "";
}

std::string stageName(unsigned stage) {
    switch (stage) {
        case PF_Stage_DEVELOP: return "develop";
        case PF_Stage_ALPHA: return "alpha";
        case PF_Stage_BETA: return "beta";
        default: return "release";
    }
}

}  // namespace

int reportUsageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
    std::string said = unknownOption(app, argc, argv);
    // CLI11 takes an unknown command for extra words or a missing command; say which word it was.
    if (said.empty()) said = unknownCommand(app, argc, argv);
    if (said.empty() && dynamic_cast<const CLI::ExtrasError*>(&e)) said = splitSetHint(argc, argv);
    if (said.empty()) said = describeParseError(app, e, argc, argv);
    std::cerr << "spanlet-host: error: " << said << "\nRun with --help for more information.\n";
    return 2;
}

void printVersion(const std::string& modulePath) {
    std::cout << "spanlet-host " << SPANLET_TOOL_VERSION << "\n" << std::flush;
    auto host = startHost(modulePath);
    // Unpacked as PF_VERSION packs it.
    const unsigned v = unsigned(host->globalSetupOut().my_version);
    std::cout << "module " << host->registeredName() << " " << ((v >> 19) & 0x7) << "." << ((v >> 15) & 0xF) << "."
              << ((v >> 11) & 0xF) << " (" << stageName((v >> 9) & 0x3) << ", build " << (v & 0x1FF) << ") from "
              << modulePath << "\n";
}

}  // namespace hostsim::cli
