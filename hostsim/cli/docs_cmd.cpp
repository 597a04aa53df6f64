// The man page, written from the commands' own help texts, so it cannot drift from what
// spanlet-host accepts (the bash completion: completion_cmd.cpp).
#include <iostream>
#include <set>
#include <sstream>

#include "cli/commands.h"
#include "project/values.h"

namespace hostsim::cli {

namespace {

// Writes a roff man page to standard output by walking the CLI11 command tree: the app's own
// options first, then each command with its synopsis, description, options and footer. Strings
// read from the tree pass through roff() on their way out, while the fixed text is escaped by hand
// in its literals. The tree must be complete before printManPage runs, since a command added later
// is not seen. The filter that accepts everything matters: without one, CLI11 returns the
// subcommands that were parsed, not those that were defined.
std::vector<const CLI::App*> commandsOf(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// CLI11 marks an option as hidden from help by an empty group, so the page leaves out the same
// options.
bool hidden(const CLI::Option* o) { return o->get_group().empty(); }

// roff: backslashes escaped, hyphens as minus signs (so options can be searched and copied), and no
// line may start with a control character.
std::string roff(const std::string& text) {
    // lineStart begins true because callers put the result at the start of an output line. For
    // example, "-n", a newline and ".x" become "\-n", a newline and "\&.x"; the \& prints nothing
    // but keeps roff from reading .x as a request.
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string optionUsage(const CLI::Option* o) {
    // The second argument, true, asks CLI11 for every spelling joined by commas, as in -h,--help.
    // A positional has just its name, and no type is added to it below.
    std::string text = o->get_positional() ? o->get_name() : o->get_name(false, true);
    if (!o->get_positional() && !o->get_type_name().empty()) text += " " + o->get_type_name();
    return text;
}

void manOptions(std::ostream& out, const CLI::App& app, bool withHelp) {
    for (const CLI::Option* o : app.get_options()) {
        // Each command has its own --help, so it is listed once, among the global options, and
        // skipped elsewhere.
        if (hidden(o) || (!withHelp && o->get_name() == "--help")) continue;
        // .TP takes the next line as the tag and the text after it as the indented body, so the
        // newlines here are part of the layout.
        out << ".TP\n.B " << roff(optionUsage(o)) << "\n" << roff(o->get_description()) << "\n";
    }
}

std::string synopsis(const CLI::App& command) {
    std::string text = command.get_name();
    for (const CLI::Option* o : command.get_options()) {
        if (hidden(o) || o->get_name() == "--help") continue;
        // The long name alone: the option list below gives every spelling.
        std::string item = o->get_positional() || o->get_lnames().empty() ? optionUsage(o) : "--" + o->get_lnames()[0];
        // optionUsage has already added the type for an option with no long name; adding it only
        // in the long-name case avoids printing it twice.
        if (!o->get_positional() && !o->get_lnames().empty() && !o->get_type_name().empty()) {
            item += " " + o->get_type_name();
        }
        const bool repeats = o->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
        const bool many = o->get_items_expected_max() > 1 || o->get_expected_max() > 1 || repeats;
        if (many && o->get_positional()) item += "...";
        // A repeatable positional has its dots inside the brackets, [NAME...], an option has them
        // outside, [--name TYPE]..., because there the whole option is repeated.
        text += " " + (o->get_required() ? item : "[" + item + "]") + (many && !o->get_positional() ? "..." : "");
    }
    return text;
}

}  // namespace

void printManPage(const CLI::App& app) {
    std::ostream& out = std::cout;
    // The NAME entry is what follows the first ": " in the app's description, so that description
    // has to keep this separator.
    out << ".TH SPANLET\\-HOST 1 \"\" \"spanlet-host " << SPANLET_TOOL_VERSION << "\" \"User Commands\"\n"
        << ".SH NAME\nspanlet\\-host \\- " << roff(app.get_description().substr(app.get_description().find(": ") + 2))
        << "\n.SH SYNOPSIS\n.B spanlet\\-host\n[\\-\\-plugin MODULE] COMMAND [OPTIONS]\n.br\n"
        << ".B spanlet\\-host\n\\-\\-version\n"
        << ".SH DESCRIPTION\n"
        << "spanlet\\-host loads the Spanlet effect module with dlopen and plays its host: it registers the "
           "module's controls, keeps projects (JSON files with one layer carrying the effect), changes controls, "
           "presses buttons and undoes as a user would in the effect controls, and renders frames to PNG.\n"
        << ".PP\nA control is named by its path (Style/Stroke/Width), a unique end of it (Stroke/Width), or a name "
           "that is exactly one control's path (Start); case does not matter where the name stays unambiguous. "
           "Quote a name with a space as one word: \"Line Width=5\".\n"
        << ".SH OPTIONS\n";
    manOptions(out, app, true);
    out << ".SH COMMANDS\n";
    // A command with commands of its own (farm) lists each of them, with its options, under its name.
    const auto describe = [&](const CLI::App& command, const std::string& parent) {
        out << ".SS \"" << roff(parent + synopsis(command)) << "\"\n" << roff(command.get_description()) << "\n";
        manOptions(out, command, false);
        // .nf and .fi switch line filling off and on, so the example commands keep their own line
        // breaks.
        if (!command.get_footer().empty()) {
            out << ".PP\n.nf\n" << roff(command.get_footer()) << "\n.fi\n";
        }
    };
    for (const CLI::App* command : commandsOf(app)) {
        describe(*command, "");
        // The parent's name and a space go before the synopsis, giving "farm status DIR ...". The
        // walk goes two levels deep; a third level would need another loop.
        for (const CLI::App* sub : commandsOf(*command)) describe(*sub, command->get_name() + " ");
    }
    // These closing sections are fixed text, not drawn from the command tree, so a change of exit
    // codes or file names has to be repeated here by hand.
    out << ".SH EXIT STATUS\n0 on success; 1 when the command failed (a bad value, an unreadable file, a module error), "
           "with nothing the user had changed or half-written; 2 for a mistake in the words (an unknown command or "
           "option, a missing argument).\n"
        << ".SH FILES\n.TP\n.B Spanlet.so\nthe module, beside spanlet\\-host (with Spanlet.plugin.json, its "
           "description); \\-\\-plugin names another.\n"
        << ".SH SEE ALSO\nThe README of the Spanlet sources, and hostsim/README.md for the substitute host.\n";
}

}  // namespace hostsim::cli
