// Scratch directories and a subprocess runner for the command-line tests.
#include "support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hostsim::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "hostsim-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch directory");
    path = name.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv{SPANLET_HOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, env);
}

ToolRun runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ScratchDir dir;
    std::string command;
    for (const std::string& e : env) command += e.substr(0, e.find('=') + 1) + quoted(e.substr(e.find('=') + 1)) + " ";
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i) command += ' ';
        command += quoted(argv[i]);
    }
    command += " >" + quoted(dir.file("out")) + " 2>" + quoted(dir.file("err")) + " </dev/null";
    int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(dir.file("out"));
    run.err = readFile(dir.file("err"));
    return run;
}

}  // namespace hostsim::test
