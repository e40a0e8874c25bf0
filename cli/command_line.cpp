#include "command_line.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string_view>

#include "operations.h"
#include "suggestion.h"
#include "text.h"

namespace sysprops_cli {
namespace {

// Before the parse, so that a command line that fails to parse still gets its JSON answer.
bool asks_for_json(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "--") return false;
        if (word == "--json") return true;
    }
    return false;
}

void refuse_invalid_text(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (const auto at = first_invalid_utf8(word)) {
            throw usage_error{"argument " + std::to_string(i) + " is not valid UTF-8 (at byte " +
                              std::to_string(*at + 1) + " of '" + escaped_bytes(word) +
                              "'); arguments must be UTF-8 text"};
        }
    }
}

bool looks_like_option(std::string_view word) {
    return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

constexpr std::string_view option_names[] = {"--json", "--async", "--help", "--version"};

// What to say after "unknown option 'WORD'": the option meant, when it is plain.
std::string option_hint(std::string_view word) {
    if (word == "-v" || word == "-V") return " (for the version: '--version')";
    return did_you_mean(word, option_names);
}

// One positional per parameter, each taking exactly one word: that is what lets "--" hand the
// words after it to the command even when they start with '-'.
struct command_words {
    CLI::App* app = nullptr;
    std::vector<std::string> words;
    std::vector<CLI::Option*> positions;
    std::vector<std::string_view> parameters;
};

}  // namespace

std::span<const std::string_view> command_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all = {"status", "help"};
        for (const operation& entry : all_operations()) all.push_back(entry.command);
        return all;
    }();
    return names;
}

request read_command_line(const std::vector<std::string>& words, bool& json) {
    json = asks_for_json(words);
    refuse_invalid_text(words);

    request chosen;
    CLI::App app{"", "sysprops"};
    app.set_help_flag();           // help is laid out by help.cpp
    app.allow_extras();            // unknown words are refused below, in sysprops' words
    app.require_subcommand(0, 1);  // a later word that names a command is an argument
    // CLI11 reads "/x" as an option on Windows; here it is a path, such as an event's.
    app.allow_windows_style_options(false);
    app.add_flag("--json", chosen.json);
    app.add_flag("--async", chosen.use_twins);
    app.add_flag("-h,--help", chosen.help);
    app.add_flag("--version", chosen.version);

    std::vector<std::unique_ptr<command_words>> commands;
    const auto add = [&](std::string_view name, std::vector<std::string_view> parameters) {
        auto words = std::make_unique<command_words>();
        words->app = app.add_subcommand(std::string(name));
        words->app->fallthrough();  // the options of sysprops after the command
        words->app->allow_extras();
        words->words.resize(parameters.size());
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            words->positions.push_back(words->app->add_option("argument" + std::to_string(i + 1), words->words[i]));
        }
        words->parameters = std::move(parameters);
        commands.push_back(std::move(words));
    };
    add("status", {});
    add("help", {"COMMAND"});
    for (const operation& entry : all_operations())
        add(entry.command, {entry.parameters.begin(), entry.parameters.end()});

    try {
        std::vector<const char*> argv;
        for (const std::string& word : words) argv.push_back(word.c_str());
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        throw usage_error{std::string(error.what()) + "; see 'sysprops --help'"};
    }
    json = json || chosen.json;

    std::vector<std::string> extra = app.remaining();
    const command_words* given = nullptr;
    for (const auto& words : commands) {
        if (!words->app->parsed()) continue;
        given = words.get();
        for (std::string& word : words->app->remaining()) extra.push_back(std::move(word));
    }
    std::erase(extra, std::string("--"));  // the end of the options, once used

    if (!given) {
        if (!extra.empty()) {
            const std::string& word = extra.front();
            if (looks_like_option(word))
                throw usage_error{"unknown option '" + word + "'" + option_hint(word) + "; see 'sysprops --help'"};
            throw usage_error{"unknown command '" + word + "'" + did_you_mean(word, command_names()) +
                              "; see 'sysprops --help'"};
        }
        return chosen;
    }
    chosen.command = given->app->get_name();
    if (chosen.help || chosen.version) return chosen;  // the command's help, whatever else was given
    for (const std::string& word : extra) {
        if (looks_like_option(word)) {
            const std::string hint = option_hint(word);
            throw usage_error{"unknown option '" + word + "'" +
                                  (hint.empty() ? "; put '--' before an argument that starts with '-'" : hint) +
                                  "; see 'sysprops help " + chosen.command + "'",
                              chosen.command};
        }
    }
    std::size_t count = 0;
    while (count < given->positions.size() && given->positions[count]->count() > 0) ++count;
    if (count < given->positions.size() && chosen.command != "help") {
        throw usage_error{chosen.command + " needs " + std::string(given->parameters[count]) + "; see 'sysprops help " +
                              chosen.command + "'",
                          chosen.command};
    }
    if (!extra.empty()) {
        throw usage_error{chosen.command + " takes " + std::to_string(given->positions.size()) + " argument" +
                              (given->positions.size() == 1 ? "" : "s") + "; '" + extra.front() +
                              "' is one too many; see 'sysprops help " + chosen.command + "'",
                          chosen.command};
    }
    chosen.arguments.assign(given->words.begin(), given->words.begin() + static_cast<std::ptrdiff_t>(count));
    return chosen;
}

}  // namespace sysprops_cli
