// spanlet-host: runs the built module in the substitute host from the command line.
#include <iostream>
#include <string>

#include "cli/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"spanlet-host: loads the Spanlet module and plays its host"};
    app.require_subcommand(1);
    std::string modulePath = hostsim::cli::defaultModulePath();
    app.add_option("--plugin", modulePath, "the module to load (default: Spanlet.so beside spanlet-host)")
        ->capture_default_str();
    app.fallthrough();
    hostsim::cli::addInfoCommand(app, modulePath);
    hostsim::cli::addProjectCommands(app, modulePath);
    hostsim::cli::addRenderCommand(app, modulePath);
    hostsim::cli::addEditCommands(app, modulePath);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version are not errors; every mistake in the words exits 2, as usage errors do.
        if (e.get_exit_code() == 0) return app.exit(e);
        // CLI11 takes an unknown first word for a missing command; say which word it was.
        if (argc > 1 && argv[1][0] != '-' && app.get_subcommands().empty()) {
            std::string names;
            for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
                names += (names.empty() ? "" : ", ") + command->get_name();
            }
            std::cerr << "spanlet-host: error: unknown command \"" << argv[1] << "\" (commands: " << names << ")\n";
        } else {
            std::cerr << "spanlet-host: error: " << e.what() << "\n";
        }
        std::cerr << "Run with --help for more information.\n";
        return 2;
    } catch (const hostsim::Error& e) {
        std::cerr << "spanlet-host: error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "spanlet-host: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
