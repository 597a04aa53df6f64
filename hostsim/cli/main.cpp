// spanlet-host: runs the built module in the substitute host from the command line.
#include <iostream>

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
        return app.exit(e);
    } catch (const hostsim::Error& e) {
        std::cerr << "spanlet-host: error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "spanlet-host: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
