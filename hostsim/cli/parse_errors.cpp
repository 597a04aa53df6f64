// A mistake in the words, said in the user's words: which word was wrong and what the command
// expected there, read from the parser's own table of commands and options (and from the words
// themselves), so that none of the parser's messages reaches the user.
#include <algorithm>
#include <cctype>

#include "cli/commands.h"
#include "project/values.h"

namespace hostsim::cli {

namespace {

std::string commandPath(const CLI::App& app) {
    std::string path;
    for (const CLI::App* a = &app; a && a->get_parent(); a = a->get_parent()) {
        path = a->get_name() + (path.empty() ? "" : " " + path);
    }
    return path.empty() ? "spanlet-host" : path;
}

// The description up to its first aside, as a reminder of what the option is.
std::string gist(const std::string& description) {
    const std::size_t end = std::min({description.find(" ("), description.find(';'), description.find(": ")});
    return description.substr(0, end);
}

// The value's name in the help (CLI11's own names for a type said in words), and what it is for.
std::string expectedValue(const CLI::Option& o) {
    std::string type = o.get_type_name();
    if (type == "INT" || type == "UINT") type = "a whole number";
    if (type == "FLOAT") type = "a number";
    if (type.empty() || type == "TEXT") type = "a value";
    return type + ", " + gist(o.get_description());
}

// A flag is on by being given: it takes no value of its own.
bool isFlag(const CLI::Option& o) { return !o.get_positional() && o.get_expected_max() == 0; }

// Every option of command and of the commands above it (whose options fall through).
std::vector<const CLI::Option*> optionsOf(const CLI::App& command) {
    std::vector<const CLI::Option*> all;
    for (const CLI::App* a = &command; a; a = a->get_parent()) {
        for (const CLI::Option* o : a->get_options()) all.push_back(o);
    }
    return all;
}

const CLI::Option* optionNamed(const CLI::App& command, const std::string& name) {
    for (const CLI::Option* o : optionsOf(command)) {
        if (o->get_name() == name || o->check_name(name)) return o;
    }
    return nullptr;
}

// Every spelling, "-y/--overwrite".
std::string spelled(const CLI::Option& o) {
    std::string names = o.get_name(false, true);
    std::replace(names.begin(), names.end(), ',', '/');
    return names;
}

// "--every abc": the value a number option could not take.
std::string conversionProblem(const CLI::App& command, const std::string& what) {
    // The parser names the option first ("...: --every = abc"); its value is read from the option.
    const std::size_t colon = what.find(": "), equals = what.find(" = ");
    const std::string name = colon != std::string::npos && equals != std::string::npos ? what.substr(colon + 2, equals - colon - 2) : "";
    const CLI::Option* o = optionNamed(command, name);
    if (!o) return "";
    const std::string value = o->results().empty() ? "" : o->results().back();
    if (isFlag(*o)) {
        return name + " takes no value (\"" + name + "=" + value + "\"); give " + name + " alone";
    }
    const bool digits = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
    return name + ": \"" + value + "\" is " + (digits ? "too large" : "not a whole number") + "; it takes " + expectedValue(*o);
}

// "--out" at the end, or followed by another option: the value it needs is missing.
std::string missingValue(const CLI::App& command, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!isOptionWord(word) || word.find('=') != std::string::npos) continue;
        const CLI::Option* o = optionNamed(command, word);
        if (!o || isFlag(*o)) continue;
        if (i + 1 == argc || (isOptionWord(argv[i + 1]) && std::string(argv[i + 1]) != "-")) {
            return word + " needs a value after it: " + expectedValue(*o);
        }
    }
    return "";
}

// "--out a.png --out b.png": an option that takes one value, given more often.
std::string givenTwice(const CLI::App& command) {
    for (const CLI::Option* o : optionsOf(command)) {
        const std::vector<std::string>& values = o->results();
        if (isFlag(*o) || o->get_positional() || o->get_items_expected_max() != 1 || values.size() < 2) continue;
        const std::string times = values.size() == 2 ? "twice" : std::to_string(values.size()) + " times";
        return spelled(*o) + " was given " + times + " (\"" + values.front() + "\", then \"" + values.back() +
               "\"); it takes one: " + expectedValue(*o);
    }
    return "";
}

std::string missingRequired(const CLI::App& command) {
    // The tool itself takes none or one (--version alone needs none); main asks for one.
    const bool needsOne = command.get_require_subcommand_min() > 0 || !command.get_parent();
    if (needsOne && command.get_subcommands().empty()) {
        std::string names;
        for (const CLI::App* c : command.get_subcommands([](const CLI::App*) { return true; })) {
            names += (names.empty() ? "" : ", ") + c->get_name();
        }
        return command.get_parent() ? command.get_name() + " needs one of its commands: " + names
                                    : "a command is missing: spanlet-host COMMAND, one of " + names;
    }
    for (const CLI::Option* o : command.get_options()) {
        if (o->get_required() && o->count() == 0) {
            const std::string usage = o->get_positional() ? o->get_name() : o->get_name() + " " + o->get_type_name();
            return commandPath(command) + " needs " + usage + ": " + gist(o->get_description());
        }
    }
    return "";
}

std::string excluded(const CLI::App& command) {
    for (const CLI::Option* o : optionsOf(command)) {
        if (o->count() == 0) continue;
        for (const CLI::Option* other : o->get_excludes()) {
            if (other->count() > 0) return spelled(*other) + " and " + spelled(*o) + " cannot be given together; choose one";
        }
    }
    return "";
}

std::string extraWords(const CLI::App& root, const CLI::App& command) {
    // Words no command took are left with the tool (options fall through to it).
    const std::vector<std::string> extra = root.remaining(true);
    if (extra.empty()) return "";
    std::string words;
    for (const std::string& w : extra) words += (words.empty() ? "\"" : " \"") + w + "\"";
    std::string said = commandPath(command) + " did not expect " + words;
    // "--set A=1 B=2": the second took no --set of its own.
    if (words.find('=') != std::string::npos) said += "; --set takes one NAME=VALUE each time: --set A=1 --set B=2";
    return said;
}

// Every spelling of an option the command takes, hidden ones included, and those of the commands
// above it (they fall through).
std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* o : optionsOf(command)) {
        for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
        for (const std::string& s : o->get_snames()) names.push_back("-" + s);
    }
    return names;
}

// The long names a user is shown: no --help (every command has it), no hidden ones.
std::string shownOptions(const CLI::App& command) {
    std::string list;
    for (const CLI::Option* o : optionsOf(command)) {
        if (o->get_group().empty() || o->get_positional()) continue;
        for (const std::string& l : o->get_lnames()) {
            if (l != "help") list += (list.empty() ? "--" : ", --") + l;
        }
    }
    return list;
}

}  // namespace

bool isOptionWord(const std::string& word) {
    if (word.size() < 2 || word[0] != '-' || word == "--") return false;
    // "-5,3" or "-0.5" is a value (a position, a number), not an option.
    return !(std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

const CLI::App& commandOfWords(const CLI::App& root, int argc, char** argv) {
    const CLI::App* app = &root;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--") break;
        for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) {
            if (sub->get_name() == argv[i]) {
                app = sub;
                break;
            }
        }
    }
    return *app;
}

std::string unknownOption(const CLI::App& root, int argc, char** argv) {
    const CLI::App& command = commandOfWords(root, argc, argv);
    const std::vector<std::string> names = optionNames(command);
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") break;
        if (!isOptionWord(word)) continue;
        word = word.substr(0, word.find('='));
        if (std::find(names.begin(), names.end(), word) != names.end()) continue;
        const std::string where = commandPath(command);
        const std::string best = nearestName(word, names);
        if (!best.empty()) return "unknown option " + word + " for " + where + ": did you mean " + best + "?";
        return "unknown option " + word + " for " + where + " (its options: " + shownOptions(command) + ")";
    }
    return "";
}

std::string nearestName(const std::string& word, const std::vector<std::string>& names) {
    std::string best;
    std::size_t bestDistance = std::string::npos;
    for (const std::string& n : names) {
        const std::size_t d = editDistance(word, n);
        if (d < bestDistance) bestDistance = d, best = n;
    }
    // Within two edits, or a third of the word: a typo rather than a different word. A single
    // letter ("-Q") is near every other one, so only another case of it counts.
    const bool oneLetter = word.size() == 2 && word[0] == '-';
    if (oneLetter) {
        for (const std::string& n : names) {
            if (n.size() == 2 && std::tolower(static_cast<unsigned char>(n[1])) == std::tolower(static_cast<unsigned char>(word[1])))
                return n;
        }
        return "";
    }
    return bestDistance <= std::max<std::size_t>(2, word.size() / 3) ? best : "";
}

std::string unknownCommand(const CLI::App& root, int argc, char** argv) {
    const CLI::App* app = &root;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") break;
        if (isOptionWord(word)) continue;
        const auto subs = app->get_subcommands([](const CLI::App*) { return true; });
        if (subs.empty()) return "";
        const auto sub = std::find_if(subs.begin(), subs.end(), [&](const CLI::App* c) { return c->get_name() == word; });
        if (sub != subs.end()) {
            app = *sub;
            continue;
        }
        // An option's value ("--plugin x") is no command.
        if (i > 1 && isOptionWord(argv[i - 1]) && std::string(argv[i - 1]).find('=') == std::string::npos) {
            const CLI::Option* o = optionNamed(*app, argv[i - 1]);
            if (o && !isFlag(*o)) continue;
        }
        std::vector<std::string> names;
        for (const CLI::App* c : subs) names.push_back(c->get_name());
        const std::string where = app == &root ? "" : " for " + commandPath(*app);
        const std::string near = nearestName(word, names);
        if (!near.empty()) return "unknown command \"" + word + "\"" + where + ": did you mean " + near + "?";
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        return "unknown command \"" + word + "\"" + where + " (commands: " + list + ")";
    }
    return "";
}

std::string describeParseError(const CLI::App& root, const CLI::ParseError& e, int argc, char** argv) {
    const CLI::App* command = &root;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    std::string said;
    if (dynamic_cast<const CLI::ConversionError*>(&e)) said = conversionProblem(*command, e.what());
    // "--out" last is a missing value to CLI11 or, for a required option, a missing option.
    if (said.empty() && (dynamic_cast<const CLI::ArgumentMismatch*>(&e) || dynamic_cast<const CLI::RequiredError*>(&e)))
        said = missingValue(*command, argc, argv);
    if (said.empty() && dynamic_cast<const CLI::ArgumentMismatch*>(&e)) said = givenTwice(*command);
    if (said.empty() && dynamic_cast<const CLI::RequiredError*>(&e)) said = missingRequired(*command);
    if (said.empty() && dynamic_cast<const CLI::ExcludesError*>(&e)) said = excluded(*command);
    if (said.empty() && dynamic_cast<const CLI::ExtrasError*>(&e)) said = extraWords(root, *command);
    // Our own checks' messages, after the option's name.
    if (said.empty() && dynamic_cast<const CLI::ValidationError*>(&e)) said = e.what();
    if (said.empty()) said = "the words of " + commandPath(*command) + " could not be read";
    return said;
}

}  // namespace hostsim::cli
