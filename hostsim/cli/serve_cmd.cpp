// spanlet-host serve: the live preview in a browser.
#include "cli/commands.h"
#include "serve/preview_server.h"

namespace hostsim::cli {

void addServeCommand(CLI::App& app, const std::string& modulePath) {
    auto o = std::make_shared<serve::ServeOptions>();
    auto* cmd = app.add_subcommand(
        "serve", "a live preview in the browser: the effect's controls and the composition viewer, driven by the "
                 "module; every change is saved to FILE");
    cmd->add_option("FILE", o->file, "the project file")->required();
    cmd->add_option("--port", o->port, "the port (0: any free one, printed with the URL)")->capture_default_str();
    cmd->add_option("--listen", o->listen,
                    "the address to listen on; anything but 127.0.0.1 or ::1 lets other machines in (a warning says so)")
        ->capture_default_str();
    cmd->add_flag("--open", o->open, "open the page in the desktop's browser");
    cmd->footer("Examples:\n  spanlet-host serve curve.json                 (then open the URL it prints; Ctrl+C stops it)\n"
                "  spanlet-host serve curve.json --port 8080 --open\n"
                "  spanlet-host --plugin build/Spanlet.so serve curve.json");
    cmd->callback([&modulePath, o] {
        o->modulePath = modulePath;
        serve::runServer(*o);
    });
}

}  // namespace hostsim::cli
