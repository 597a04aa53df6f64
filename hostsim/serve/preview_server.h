// spanlet-host serve: the project in a long-lived host behind a small local web server, with the
// page that plays the effect controls and the composition viewer.
#pragma once

#include <string>

namespace hostsim::serve {

struct ServeOptions {
    std::string file;
    std::string modulePath;
    std::string listen = "127.0.0.1";  // an IP address; anything but loopback is warned about
    int port = 0;                      // 0: a free one
    bool open = false;                 // start the desktop's browser on the URL
    int maxRate = 1000;                // requests a second for all clients together, bursts of as many
};

// Loads the module and FILE, listens, prints "serving URL" on stdout and answers until SIGINT,
// SIGTERM, SIGHUP or SIGQUIT; returns that signal once every answered change is saved. Throws
// Error when it cannot start.
int runServer(const ServeOptions& options);

}  // namespace hostsim::serve
