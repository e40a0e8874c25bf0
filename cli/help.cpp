/*
 * Builds the general help, the help of one command and the version line as plain strings, wrapped
 * to a width that the caller passes in; nothing is printed here. Text passes through flow, which
 * breaks it between words; wrap ends its last line, and items sets names and descriptions side by
 * side on top of both. The operations' lines come from the same table that the command line is
 * read with, so a new entry there shows up here by itself.
 */
#include "help.h"

#include <algorithm>
#include <vector>

#include "operations.h"

namespace sysprops_cli {
namespace {

// Both help functions raise a smaller width to this, which leaves room for text beside the deepest
// narrow-layout indent of 8.
constexpr std::size_t narrowest = 40;
constexpr std::size_t indent = 2;

// Appends `text` as lines of at most `columns`, the first continuing a line that already holds
// `used` columns, the others starting `hang` columns in; returns the columns of the last line.
// Words longer than a line stay whole.
std::size_t flow(std::string& out, std::string_view text, std::size_t used, std::size_t hang, std::size_t columns) {
    std::size_t at = used;
    bool first_word = true;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        // The last word has no space after it, so find gives npos and the minimum turns that into
        // the rest of the text.
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(end);
        // The 1 is the space before the word: at column 36 of 40, a word of 3 just fits (36 + 1 +
        // 3), one of 4 starts a new line. The first word is exempt because the caller has already
        // placed it.
        if (!first_word && at + 1 + word.size() > columns) {
            out += '\n';
            out.append(hang, ' ');
            at = hang;
        } else if (!first_word) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
        first_word = false;
    }
    return at;
}

// Ends the line even for empty text, so whatever follows starts at column 0.
void wrap(std::string& out, std::string_view text, std::size_t used, std::size_t hang, std::size_t columns) {
    flow(out, text, used, hang, columns);
    out += '\n';
}

void paragraph(std::string& out, std::string_view text, std::size_t columns) { wrap(out, text, 0, 0, columns); }

// Owns its strings because call_of and sentence-like helpers build theirs on the fly, and a view
// would dangle.
struct item {
    std::string name;
    std::string description;
};

// Two columns; a name too wide for the first puts its description on the next line.
void items(std::string& out, const std::vector<item>& list, std::size_t name_width, std::size_t columns) {
    // With a name width of 12 the descriptions start after 2 + 12 + 2 = 16 columns. Below 60
    // columns the name width is ignored and they start after 8, so that they keep most of the
    // line.
    const std::size_t column = columns >= 60 ? indent + name_width + 2 : 2 * indent + 4;
    for (const item& entry : list) {
        out.append(indent, ' ');
        std::size_t used = flow(out, entry.name, indent, 2 * indent, columns);
        // At least two blanks must separate name and description. "--async" ends at 9, which fits
        // a column of 16 but not one of 8, where the description moves down a line. The test also
        // keeps the unsigned subtraction below from wrapping round.
        if (used + 2 > column) {
            out += '\n';
            used = 0;
        }
        out.append(column - used, ' ');
        // The hang equals the starting column, so continued lines stay under the description's
        // first word.
        wrap(out, entry.description, column, column, columns);
    }
}

std::string call_of(const operation& entry) {
    std::string call(entry.command);
    for (const std::string_view parameter : entry.parameters) {
        call += ' ';
        call += parameter;
    }
    return call;
}

// Makes a table summary, kept in lower case and without a full stop for the command list, into a
// sentence. Only a to z is raised, whatever the locale; a summary that ended in a full stop would
// get two.
std::string sentence(std::string_view summary) {
    std::string text(summary);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

constexpr std::string_view status_summary = "runs every query without arguments and shows the answers as a table";
constexpr std::string_view help_summary = "shows this help, or the help of COMMAND";
constexpr std::string_view options_anywhere =
    "Options may come before or after the command; \"--\" ends them, so that an argument may start with '-'.";

}  // namespace

std::string general_help(std::size_t columns) {
    columns = std::max(columns, narrowest);
    std::string out;
    wrap(out, "Usage: sysprops [OPTION...] COMMAND [ARGUMENT...]", 0, 7, columns);
    // Seven characters, as many as "Usage: ", so both forms of the call line up and the next call
    // starts with 7 columns used.
    out += "  or:  ";
    wrap(out, "sysprops help [COMMAND]", 7, 7, columns);
    out += '\n';
    paragraph(out,
              "Asks the system service through SystemPropertiesNativeSDK, which it activates by class name as an "
              "application does, and runs one operation per call.",
              columns);
    out += '\n';
    paragraph(out, options_anywhere, columns);
    out += '\n';
    paragraph(out,
              "With --json every outcome, a refused command line included, is one JSON object on standard "
              "output with the members \"command\", \"exit\", \"results\" (one object per operation: "
              "\"operation\", \"ok\", \"value\", \"text\", \"error\") and \"error\" (null, or the \"kind\", "
              "\"message\" and \"hresult\" of what kept the operations from running).",
              columns);
    out += "\nOptions:\n";
    items(out,
          {{"--async", "call each operation through its asynchronous twin, which completes before it returns"},
           {"--json", "print exactly one JSON object on standard output, whatever the outcome"},
           {"-h, --help", "show this help, or a command's help with COMMAND --help"},
           {"--version", "show the version of sysprops"},
           {"--", "end the options: every word after it is an argument"}},
          12, columns);

    out += "\nCommands:\n";
    // These two are not in the operations table, so they are listed by hand, as command_names does
    // too.
    std::vector<item> commands = {{"status", std::string(status_summary)},
                                  {"help [COMMAND]", std::string(help_summary)}};
    for (const operation& entry : all_operations()) commands.push_back({call_of(entry), std::string(entry.summary)});
    // A call of up to 28 characters keeps its description on the same line in the wide layout: 2 +
    // 28 + 2 gives column 32.
    items(out, commands, 28, columns);

    out += "\nExit status:\n";
    items(out,
          {{"0", "success"},
           {"1", "an operation failed, the service did not answer, or the component cannot be activated"},
           {"2",
            "a usage error: an unknown command or option, a wrong number of arguments, or an argument "
            "that does not read (one that is not UTF-8, an unknown EVENT)"}},
          1, columns);

    out += "\nEnvironment:\n";
    // The longest name here has exactly 20 characters; a longer one needs a larger width to stay
    // on its description's line.
    items(out,
          {{"ZV_RPC_RUNTIME_DIR",
            "the folder of the service's socket; when it is not set, the first of "
            "$XDG_RUNTIME_DIR/zv-rpc, /run/zv-rpc and /tmp/zv-rpc-UID that holds one"},
           {"ZV_RPC_TIMEOUT_MS", "how long to wait for an answer, in milliseconds"},
           {"ZV_RPC_SERVICE_UID", "the user that the service must run as"},
           {"WINRT_CLASS_REGISTRY", "the folders of the class registration files"}},
          20, columns);
    return out;
}

// An unknown command gives an empty string, which no known command does, so the caller can tell
// the two apart. status and help are matched first, as they have no table entry to look up.
std::string command_help(std::string_view command, std::size_t columns) {
    columns = std::max(columns, narrowest);
    constexpr std::string_view usage = "Usage: sysprops [OPTION...] ";
    constexpr std::size_t usage_hang = 7;  // under "sysprops"
    std::string out;
    if (command == "status") {
        wrap(out, std::string(usage) + "status", 0, usage_hang, columns);
        out += '\n';
        paragraph(out,
                  sentence(status_summary) +
                      " Exits 1 if any query fails; when the service does not answer it says so once and stops.",
                  columns);
    } else if (command == "help") {
        wrap(out, std::string(usage) + "help [COMMAND]", 0, usage_hang, columns);
        out += '\n';
        paragraph(out, sentence(help_summary), columns);
    } else if (const operation* entry = find_operation(command)) {
        wrap(out, std::string(usage) + call_of(*entry), 0, usage_hang, columns);
        out += '\n';
        paragraph(out, sentence(entry->summary), columns);
        // Details are optional; the blank line belongs to them, so that an entry without any does
        // not leave two in a row.
        if (!entry->details.empty()) {
            out += '\n';
            paragraph(out, entry->details, columns);
        }
    } else {
        return {};
    }
    out += '\n';
    paragraph(out, std::string(options_anywhere) + " See 'sysprops --help' for the options.", columns);
    return out;
}

// SYSPROPS_VERSION must be a string literal, since it is joined to the text before it at compile
// time.
std::string version_text() { return "sysprops " SYSPROPS_VERSION; }

}  // namespace sysprops_cli
