// The bash completion script, written from the parser's own table of commands and options (every
// level, farm's commands too) and the module's control names, so it offers exactly what
// spanlet-host accepts; and that table itself, for the test that holds the script to it.
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/commands.h"
#include "project/values.h"
#include "support/shell_words.h"

namespace hostsim::cli {

namespace {

std::vector<const CLI::App*> commandsOf(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// Every command, the tool itself first ("" ), then each command and its own commands ("farm slurm").
std::vector<std::pair<std::string, const CLI::App*>> commandPaths(const CLI::App& root) {
    std::vector<std::pair<std::string, const CLI::App*>> paths{{"", &root}};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (const CLI::App* c : commandsOf(*paths[i].second)) {
            paths.emplace_back(paths[i].first.empty() ? c->get_name() : paths[i].first + " " + c->get_name(), c);
        }
    }
    return paths;
}

// The spellings of a command's own options a user is shown (not hidden ones, not positionals).
std::vector<std::string> optionSpellings(const CLI::App& app) {
    std::vector<std::string> words;
    for (const CLI::Option* o : app.get_options()) {
        if (o->get_positional() || o->get_group().empty()) continue;
        for (const std::string& l : o->get_lnames()) words.push_back("--" + l);
        for (const std::string& s : o->get_snames()) words.push_back("-" + s);
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// A command's options and those of the commands above it, which fall through to it; each once
// (every level has its own --help).
std::string optionsAlong(const CLI::App& command) {
    std::vector<const CLI::App*> levels;
    for (const CLI::App* a = &command; a; a = a->get_parent()) levels.insert(levels.begin(), a);
    std::vector<std::string> words;
    std::set<std::string> seen;
    for (const CLI::App* a : levels) {
        for (const std::string& w : optionSpellings(*a)) {
            if (seen.insert(w).second) words.push_back(w);
        }
    }
    return joined(words);
}

// A control's names a user may complete to: its path and, when it is unique, its last part.
std::vector<std::string> controlWords(const std::vector<Control>& controls, bool buttons) {
    std::set<std::string> words;
    for (const Control& c : controls) {
        if (buttons ? c.type != ControlType::Button : !holdsValue(c.type)) continue;
        words.insert(c.path);
        const std::string leaf = c.path.substr(c.path.rfind('/') + 1);
        try {
            if (&resolveControl(controls, leaf) == &c) words.insert(leaf);
        } catch (const Error&) {
            // Ambiguous alone: only the path completes.
        }
    }
    return {words.begin(), words.end()};
}

void printWordLists(std::ostream& out, const std::vector<Control>& controls) {
    out << "# bash completion for spanlet-host: commands, options and the module's control names.\n"
        << "# Written by spanlet-host --bash-completion; install as share/bash-completion/completions/spanlet-host.\n"
        << "_spanlet_host_controls=(\n";
    for (const std::string& w : controlWords(controls, false)) out << "  " << shellQuote(w) << "\n";
    out << ")\n_spanlet_host_buttons=(";
    for (const std::string& w : controlWords(controls, true)) out << " " << shellQuote(w);
    out << " )\n\n"
        << "_spanlet_host_words() {  # cur, then candidates: those starting with cur, spaces escaped\n"
        << "  local cur=\"$1\" w; shift\n"
        << "  cur=\"${cur#[\\\"\\']}\"\n"
        << "  for w in \"$@\"; do\n"
        << "    [[ \"$w\" == \"$cur\"* ]] && COMPREPLY+=(\"$(printf '%q' \"$w\")\")\n"
        << "  done\n"
        << "}\n\n"
        << "_spanlet_host_control_names() {  # NAME= for every control, no space after the '='\n"
        << "  local names=() w\n"
        << "  for w in \"${_spanlet_host_controls[@]}\"; do names+=(\"$w=\"); done\n"
        << "  _spanlet_host_words \"$1\" \"${names[@]}\"\n"
        << "  compopt -o nospace 2>/dev/null || true\n"
        << "}\n\n";
}

// path: the command words typed so far ("farm slurm"), each a command of the one before.
void printCommandPath(std::ostream& out, const std::vector<std::pair<std::string, const CLI::App*>>& paths) {
    std::string steps;
    for (const auto& [path, app] : paths) {
        if (path.empty()) continue;
        const auto space = path.rfind(' ');
        const std::string parent = space == std::string::npos ? "" : path.substr(0, space);
        steps += (steps.empty() ? "" : "|") + shellQuote(parent + "/" + app->get_name());
    }
    out << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "    case \"$path/${COMP_WORDS[i]}\" in " << steps << ") path=\"${path:+$path }${COMP_WORDS[i]}\" ;; esac\n"
        << "  done\n";
}

}  // namespace

void printBashCompletion(const CLI::App& app, const std::vector<Control>& controls) {
    std::ostream& out = std::cout;
    const auto paths = commandPaths(app);
    printWordLists(out, controls);
    out << "_spanlet_host() {\n"
        << "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\" path=\"\" i\n"
        << "  COMPREPLY=()\n";
    printCommandPath(out, paths);
    out << "  case \"$prev\" in\n"
        << "    --plugin|--input|--out|-o) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        << "    --set) _spanlet_host_control_names \"$cur\"; return ;;\n"
        << "  esac\n"
        << "  if [[ \"$cur\" == -* ]]; then\n"
        << "    local options=\"\"\n"
        << "    case \"$path\" in\n";
    for (const auto& [path, command] : paths) out << "      " << shellQuote(path) << ") options=\"" << optionsAlong(*command) << "\" ;;\n";
    out << "    esac\n"
        << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        << "    return\n"
        << "  fi\n"
        << "  case \"$path\" in\n";
    for (const auto& [path, command] : paths) {
        std::vector<std::string> names;
        for (const CLI::App* c : commandsOf(*command)) names.push_back(c->get_name());
        if (!names.empty()) out << "    " << shellQuote(path) << ") COMPREPLY=($(compgen -W \"" << joined(names) << "\" -- \"$cur\")) ;;\n";
    }
    out << "    set) if [[ \"$prev\" == set ]]; then COMPREPLY=($(compgen -f -- \"$cur\"));"
           " else _spanlet_host_control_names \"$cur\"; fi ;;\n"
        << "    press) if [[ \"$prev\" == press ]]; then COMPREPLY=($(compgen -f -- \"$cur\"));"
           " else _spanlet_host_words \"$cur\" \"${_spanlet_host_buttons[@]}\"; fi ;;\n"
        << "    *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        << "  esac\n"
        << "}\n\n"
        << "complete -F _spanlet_host spanlet-host\n";
}

void printParserTable(const CLI::App& app) {
    nlohmann::json commands = nlohmann::json::object(), options = nlohmann::json::object();
    for (const auto& [path, command] : commandPaths(app)) {
        options[path] = optionSpellings(*command);
        nlohmann::json names = nlohmann::json::array();
        for (const CLI::App* c : commandsOf(*command)) names.push_back(c->get_name());
        if (!names.empty()) commands[path] = names;
    }
    std::cout << nlohmann::json{{"commands", commands}, {"options", options}}.dump(2) << "\n";
}

}  // namespace hostsim::cli
