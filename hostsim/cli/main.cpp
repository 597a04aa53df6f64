// spanlet-host: runs the built module in the substitute host from the command line.
#include <iostream>
#include <string>

#include "files/atomic_file.h"
#include "cli/commands.h"
#include "export/kdenlive_effect.h"
#include "support/own_command_line.h"
#include "support/signals.h"
#include "support/utf_text.h"

namespace {

// The tool's own options, before any command: which module, and what it prints instead of a command.
struct RootOptions {
    std::string modulePath = hostsim::cli::defaultModulePath();
    bool version = false, manPage = false, bashCompletion = false, kdenliveEffect = false, parserTable = false;
};

void addRootOptions(CLI::App& app, RootOptions& o) {
    // One command, or none with --version; the check for a missing one follows the parse.
    app.require_subcommand(0, 1);
    app.footer("Example:\n  spanlet-host new curve.json --size 1280x720\n"
               "  spanlet-host set curve.json Mode=Arc \"Line Width=6\"\n"
               "  spanlet-host render curve.json --out curve.png\n"
               "Each command's --help has its options and an example; man spanlet-host has them all.");
    app.add_option("--plugin", o.modulePath, "the module to load (default: Spanlet.so beside spanlet-host)")
        ->capture_default_str()
        ->type_name("MODULE");
    app.add_flag("--version", o.version, "print the tool's version and the module's (from its global set-up)");
    // For the build, which installs what they print.
    app.add_flag("--man-page", o.manPage, "print the man page, written from these help texts")->group("");
    app.add_flag("--bash-completion", o.bashCompletion, "print the bash completion script")->group("");
    app.add_flag("--kdenlive-effect", o.kdenliveEffect, "print Kdenlive's description of the frei0r filter")->group("");
    // For the completion's test: what the parser takes, read from the parser itself.
    app.add_flag("--parser-table", o.parserTable, "print the commands and options as JSON")->group("");
    app.fallthrough();
}

// What the tool does when it was given no command but one of its own options.
bool runRootOption(const CLI::App& app, const RootOptions& o) {
    if (o.version) hostsim::cli::printVersion(o.modulePath);
    if (o.manPage) hostsim::cli::printManPage(app);
    if (o.bashCompletion) hostsim::cli::printBashCompletion(app, hostsim::cli::startHost(o.modulePath)->controls());
    if (o.kdenliveEffect) std::cout << hostsim::kdenliveEffect(hostsim::cli::startHost(o.modulePath)->controls());
    if (o.parserTable) hostsim::cli::printParserTable(app);
    return o.version || o.manPage || o.bashCompletion || o.kdenliveEffect || o.parserTable;
}

}  // namespace

int main(int argc, char** argv) {
    hostsim::rememberArguments(argv);
    // An interrupted write leaves no temporary file and the exit status says which signal came.
    hostsim::installStopSignals(hostsim::removePendingTemporaries);
    CLI::App app{"spanlet-host: loads the Spanlet module and plays its host"};
    RootOptions root;
    addRootOptions(app, root);
    const std::string& modulePath = root.modulePath;
    hostsim::cli::addInfoCommand(app, modulePath);
    hostsim::cli::addProjectCommands(app, modulePath);
    hostsim::cli::addRenderCommand(app, modulePath);
    hostsim::cli::addEditCommands(app, modulePath);
    hostsim::cli::addServeCommand(app, modulePath);
    hostsim::cli::addKeyCommands(app, modulePath);
    hostsim::cli::addFarmCommands(app, modulePath);
    hostsim::cli::addExportCommand(app, modulePath);
    try {
        app.parse(argc, argv);
        if (runRootOption(app, root)) return 0;
        if (app.get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
    } catch (const CLI::ParseError& e) {
        // Help is no error; every mistake in the words exits 2, as usage errors do.
        if (e.get_exit_code() == 0) return app.exit(e);
        return hostsim::cli::reportUsageError(app, e, argc, argv);
    } catch (const hostsim::cli::StopReported&) {
        return hostsim::stopExitCode();
    } catch (const hostsim::Stopped& e) {
        std::cerr << "spanlet-host: " << e.what() << "; the frames already in place stay\n";
        return hostsim::stopExitCode();
    } catch (const std::exception& e) {
        std::cerr << "spanlet-host: error: " << hostsim::printable(e.what(), true) << "\n";
        return 1;
    }
    return 0;
}
