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

// Every spelling of an option the command takes, hidden ones included, and the root's (they fall through).
std::vector<std::string> optionNames(const CLI::App& root, const CLI::App* command) {
    std::vector<std::string> names;
    for (const CLI::App* app : {&root, command}) {
        if (!app) continue;
        for (const CLI::Option* o : app->get_options()) {
            for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
            for (const std::string& s : o->get_snames()) names.push_back("-" + s);
        }
    }
    return names;
}

bool hiddenOption(const CLI::App& root, const CLI::App* command, const std::string& name) {
    for (const CLI::App* app : {&root, command}) {
        if (!app) continue;
        for (const CLI::Option* o : app->get_options()) {
            if (o->check_lname(name.substr(2))) return o->get_group().empty();
        }
    }
    return false;
}

bool looksLikeOption(const std::string& word) {
    if (word.size() < 2 || word[0] != '-' || word == "--") return false;
    // "-5,3" or "-0.5" is a value (a position, a number), not an option.
    return !(std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// The first word the command does not know as an option, and what it should be, or "".
std::string unknownOption(const CLI::App& root, int argc, char** argv) {
    const CLI::App* command = nullptr;
    for (int i = 1; i < argc && !command; ++i) {
        for (const CLI::App* sub : root.get_subcommands([](const CLI::App*) { return true; })) {
            if (sub->get_name() == argv[i]) command = sub;
        }
    }
    const std::vector<std::string> names = optionNames(root, command);
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") break;
        if (!looksLikeOption(word)) continue;
        word = word.substr(0, word.find('='));
        if (std::find(names.begin(), names.end(), word) != names.end()) continue;
        const std::string where = command ? command->get_name() : std::string("spanlet-host");
        std::string best;
        std::size_t bestDistance = std::string::npos;
        for (const std::string& n : names) {
            const std::size_t d = editDistance(word, n);
            if (d < bestDistance) bestDistance = d, best = n;
        }
        // Within two edits, or a third of the word: a typo rather than a different word.
        if (!best.empty() && bestDistance <= std::max<std::size_t>(2, word.size() / 3)) {
            return "unknown option " + word + " for " + where + ": did you mean " + best + "?";
        }
        std::string list;
        for (const std::string& n : names) {
            if (n.rfind("--", 0) == 0 && n != "--help" && !hiddenOption(root, command, n)) {
                list += (list.empty() ? "" : ", ") + n;
            }
        }
        return "unknown option " + word + " for " + where + " (its options: " + list + ")";
    }
    return "";
}

// "--set Line Width=5": the shell split a control's name at its space, and CLI11 saw a word it did
// not expect; the user needs to hear to quote the name, not which word was extra.
std::string splitSetHint(int argc, char** argv) {
    for (int i = 1; i + 2 < argc; ++i) {
        const std::string option = argv[i], word = argv[i + 1], next = argv[i + 2];
        if (option == "--set" && word.find('=') == std::string::npos && !looksLikeOption(word) &&
            next.find('=') != std::string::npos && !looksLikeOption(next)) {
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
    const std::string unknown = unknownOption(app, argc, argv);
    const std::string split = splitSetHint(argc, argv);
    if (!unknown.empty()) {
        std::cerr << "spanlet-host: error: " << unknown << "\n";
    } else if (!split.empty() && std::string(e.what()).find("not expected") != std::string::npos) {
        std::cerr << "spanlet-host: error: " << split << "\n";
    } else if (argc > 1 && argv[1][0] != '-' && app.get_subcommands().empty()) {
        // CLI11 takes an unknown first word for a missing command; say which word it was.
        std::string names;
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
            names += (names.empty() ? "" : ", ") + command->get_name();
        }
        std::cerr << "spanlet-host: error: unknown command \"" << argv[1] << "\" (commands: " << names << ")\n";
    } else {
        std::cerr << "spanlet-host: error: " << e.what();
        const std::string what = e.what();
        if (what.find("not expected") != std::string::npos && what.find('=') != std::string::npos) {
            std::cerr << "; --set takes one NAME=VALUE each time: --set A=1 --set B=2";
        }
        std::cerr << "\n";
    }
    std::cerr << "Run with --help for more information.\n";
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
