// spanlet-host serve: the live preview in a browser.
#include <csignal>
#include <cstdlib>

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
        ->capture_default_str()
        ->type_name("ADDR");
    // A drag sends two or three requests a frame at the pointer's rate, and a script waiting for
    // each answer stays under the default; a shared machine may want less.
    cmd->add_option("--max-rate", o->maxRate,
                    "requests a second for all clients together, in bursts of as many; past it a request is "
                    "answered 429 with Retry-After: 1")
        ->check(CLI::Validator(
            // Said in our words: CLI11's own range check would name its range its own way.
            [](const std::string& text) {
                const bool whole = !text.empty() && text.size() <= 7 && text.find_first_not_of("0123456789") == std::string::npos;
                const long n = whole ? std::stol(text) : 0;
                return n >= 1 && n <= 1000000 ? std::string()
                                              : "\"" + text + "\" is not a number of requests a second from 1 to 1000000";
            },
            "N"))
        ->capture_default_str();
    cmd->add_flag("--open", o->open, "open the page in the desktop's browser");
    cmd->footer("Examples:\n  spanlet-host serve curve.json                 (then open the URL it prints; Ctrl+C stops it)\n"
                "  spanlet-host serve curve.json --port 8080 --open\n"
                "  spanlet-host --plugin build/Spanlet.so serve curve.json");
    cmd->callback([&modulePath, o] {
        o->modulePath = modulePath;
        // Stopped as asked: 0. A hangup or a quit says which signal came, as other commands do.
        const int received = serve::runServer(*o);
        if (received != SIGINT && received != SIGTERM) std::exit(128 + received);
    });
}

}  // namespace hostsim::cli
