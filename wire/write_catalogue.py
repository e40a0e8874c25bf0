#!/usr/bin/env python3
"""Writes what the command catalogue (command_catalogue.py) drives:
    write_catalogue.py headers OUTPUT_DIR      the C++ headers, below OUTPUT_DIR
    write_catalogue.py document SOURCE OUTPUT  SOURCE with its generated parts written anew
    write_catalogue.py check                   fails, naming them, if the tree's files are not kept
                                               as below
    write_catalogue.py update                  keeps them so

A document's generated part lies between a line that says "written from
wire/command_catalogue.py: PART" and one that says "end of PART", in the document's own comments.
The tree keeps docs/profile.md with its parts written out, and the templates that the build writes
whole with theirs empty.
"""
import os
import re
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import command_catalogue as catalogue  # noqa: E402

SOURCE_DIR = os.path.dirname(HERE)
# Kept in the tree with their parts written out, since people read them there; the build
# installs its own copies.
DOCUMENTS = ("docs/profile.md",)
# The build writes these whole (the manual page, the completion), so their parts stay empty in
# the tree and a new command changes none of them.
TEMPLATES = ("service/sysprops-service.8.in", "cli/completion.bash.in")
NOTICE = "Written by wire/write_catalogue.py from wire/command_catalogue.py: edit that, not this."


def cxx_string(text: str, prefix: str = "") -> str:
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return f'{prefix}"{escaped}"'


def identifier(name: str) -> str:
    return re.sub(r"[^0-9a-z]+", "_", name.lower()).strip("_")


def plain(text: str) -> str:
    """Text without its Markdown marks."""
    return text.replace("`", "")


def wrap_items(items, width: int) -> list:
    """Lines of at most `width` columns, never breaking inside an item."""
    glued = [item.replace(" ", "\0") for item in items]
    lines = textwrap.wrap(" ".join(glued), width, break_long_words=False, break_on_hyphens=False)
    return [line.replace("\0", " ") for line in lines]


def id_items(aside: bool) -> list:
    items = []
    for command in catalogue.by_id():
        item = f"{command.id} {command.phrase}"
        if aside and command.aside:
            item += f" ({command.aside})"
        items.append(item)
    return items


# The C++ headers.

def command_catalog_h() -> str:
    commands = catalogue.by_id()
    ids = "\n".join(f"inline constexpr std::uint32_t {c.name} = {c.id};" for c in commands)
    rows = "\n".join(f"    {{command_id::{c.name}, {'true' if c.changes_profile else 'false'}}}," for c in commands)
    codes = "\n".join(f"inline constexpr std::int32_t {r.constant} = {r.code if r.code == 0 else f'0x{r.code:08X}'};"
                      for r in catalogue.RESULT_CODES)
    names = "\n".join(f"    {{result_code::{r.constant}, {cxx_string(r.name, 'u')}}}," for r in catalogue.RESULT_CODES)
    return f"""// {NOTICE}
// The contract between the component and the service: the id of each command, and the result
// codes with their error names. Both sides build on this one header; the tests keep their own
// tables on purpose, so that a wrong entry here cannot pass for right.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sysprops::wire {{

namespace command_id {{
{ids}
}}  // namespace command_id

struct command {{
    std::uint32_t id;
    // Whether it may change the profile, and so must not run before its journal line is written.
    bool changes_profile;
}};

// Every command the service answers, by id.
inline constexpr command commands[] = {{
{rows}
}};

inline constexpr const command* find_command(std::uint32_t id) noexcept {{
    for (const command& row : commands) {{
        if (row.id == id) return &row;
    }}
    return nullptr;
}}

namespace result_code {{
{codes}
}}  // namespace result_code

struct named_result {{
    std::int32_t code;
    std::u16string_view name;
}};

// In the order of the error-names class's getters.
inline constexpr named_result named_results[] = {{
{names}
}};

inline constexpr std::optional<std::u16string_view> error_name(std::int32_t code) noexcept {{
    for (const named_result& row : named_results) {{
        if (row.code == code) return row.name;
    }}
    return std::nullopt;
}}

}}  // namespace sysprops::wire
"""


def member_names() -> list:
    """Every member name of the requests and answers, "result" first, then as the commands by id
    name them; each once."""
    names = [catalogue.RESULT]

    def add(member):
        if member.name not in names:
            names.append(member.name)
        for inner in member.members:
            add(inner)

    for command in catalogue.by_id():
        for member in command.request:
            add(member)
        add(command.answer)
    for name in names:
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            raise SystemExit(f"member {name} is no C++ name")
    return names


def member_names_h() -> str:
    names = member_names()
    constants = "\n".join(f"inline constexpr char16_t {name}[] = {cxx_string(name, 'u')};" for name in names)
    listed = " \\\n".join(f"    X({name})" for name in names)
    return f"""// {NOTICE}
// The JSON member names of the commands' requests and answers, as they travel. The service
// writes and reads these; the component keeps each as a string handle of the same name.
#pragma once

namespace sysprops::wire::member {{
{constants}
}}  // namespace sysprops::wire::member

// X(name) for every name above, for a side that keeps each in a type of its own.
#define SYSPROPS_WIRE_MEMBERS(X) \\
{listed}
"""


def command_members_h() -> str:
    arrays = []  # the members of a request or an object, each array before what points to it

    def members_of(members, label: str) -> str:
        """The name of the array of these members, or "" when there are none."""
        if not members:
            return ""
        rows = []
        for i, member in enumerate(members):
            inner = members_of(member.members, f"{label}_{i}")
            own = f"{inner}, std::size({inner})" if inner else "nullptr, 0"
            rows.append(f"    {{{cxx_string(member.name, 'u')}, member_kind::{member.kind}, "
                        f"{'true' if member.optional else 'false'}, {cxx_string(member.always, 'u')}, {own}}},")
        arrays.append(f"inline constexpr wire_member {label}[] = {{\n" + "\n".join(rows) + "\n};")
        return label

    rows = []
    for command in catalogue.by_id():
        request = members_of(command.request, f"request_{command.id}")
        result = members_of(command.answer.members, f"result_{command.id}")
        request, result = (f"lists::{label}" if label else "{}" for label in (request, result))
        kind = command.answer.kind
        rows.append(f"    {{wire::command_id::{command.name}, {request}, member_kind::{kind}, {result}}},")
    return f"""// {NOTICE}
// What the catalogue says each command's request and answer hold, by name and kind, which the
// service's answers are held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "wire/command_catalog.h"

namespace sysprops::catalogue {{

enum class member_kind {{ number, string, boolean, object }};

struct wire_member {{
    std::u16string_view name;
    member_kind kind;
    bool optional;               // a request may leave it out
    std::u16string_view always;  // the one value an answer's member has, as JSON; else empty
    // An object's own (a span of its own type cannot be a member before the type is complete).
    const wire_member* first;
    std::size_t count;

    constexpr std::span<const wire_member> members() const {{ return {{first, count}}; }}
}};

// The members of each request and of each answer's "result" object, by command id.
namespace lists {{
{chr(10).join(arrays)}
}}  // namespace lists

struct command_members {{
    std::uint32_t id;
    std::span<const wire_member> request;
    member_kind result;                    // the kind of the answer's "result"
    std::span<const wire_member> results;  // its members, when it is an object
}};

inline constexpr command_members command_members_by_id[] = {{
{chr(10).join(rows)}
}};

}}  // namespace sysprops::catalogue
"""


def service_help_h() -> str:
    items = id_items(aside=False)
    items = [f"{item}," for item in items[:-1]] + [f"{items[-1]}."]
    # As wide as the widest of the options' lines.
    paragraph = wrap_items(["Command ids:"] + items, 84)
    literal = "\n".join("    " + cxx_string(line + "\n") for line in paragraph)
    return f"""// {NOTICE}
// The service's --help on the command ids that --fault takes.
#pragma once

namespace sysprops::catalogue {{

inline constexpr char command_ids_help[] =
{literal};

}}  // namespace sysprops::catalogue
"""


def command_line_words_h() -> str:
    words = []
    seen = set()
    for op in catalogue.operations():
        for parameter in op.parameters:
            if parameter.words and parameter.name not in seen:
                seen.add(parameter.name)
                listed = ", ".join(cxx_string(w) for w in parameter.words)
                words.append(f"inline constexpr std::string_view {identifier(parameter.name)}_words[] = {{{listed}}};")
    parameters = []
    for op in catalogue.operations():
        if op.parameters:
            listed = ", ".join(cxx_string(p.name) for p in op.parameters)
            parameters.append(f"inline constexpr std::string_view {identifier(op.command)}_parameters[] = {{{listed}}};")
    return f"""// {NOTICE}
// The command-line client's parameters: the names help shows, and the names that a parameter
// takes besides numbers, in the order of their values.
#pragma once

#include <string_view>

namespace sysprops_cli::catalogue {{

{chr(10).join(words)}

{chr(10).join(parameters)}

}}  // namespace sysprops_cli::catalogue
"""


def command_line_rows_inc() -> str:
    rows = []
    for op in catalogue.operations():
        parameters = f"catalogue::{identifier(op.command)}_parameters" if op.parameters else "{}"
        fields = ", ".join([cxx_string(op.command), parameters, cxx_string(op.summary), cxx_string(op.details),
                            cxx_string(op.label), op.show])
        rows.append(f"row<&statics::{op.member}, &statics::{op.member}Async>({fields}),")
    return f"""// {NOTICE}
// The rows of the command-line client's table of operations, in the order it lists them: each
// names the statics member and its twin, the command, its parameters, its summary and details,
// its row in `status` and how its result reads.
{chr(10).join(rows)}
"""


def profile_keys_h() -> str:
    types = {"number": "number", "string": "string", "true/false": "boolean", "array of strings": "array",
             "array of objects": "array"}
    rows = "\n".join(f"    {{{cxx_string(k.name, 'u')}, profile_type::{types[k.type]}, {'true' if k.required else 'false'}}},"
                     for k in catalogue.PROFILE_KEYS)
    return f"""// {NOTICE}
// The keys of the device profile that the service reads, in the order of a new profile.
#pragma once

#include <string_view>

namespace sysprops::catalogue {{

enum class profile_type {{ number, string, boolean, array }};

struct profile_key {{
    std::u16string_view name;
    profile_type type;
    bool required;  // an array that is not starts empty
}};

inline constexpr profile_key profile_keys[] = {{
{rows}
}};

}}  // namespace sysprops::catalogue
"""


HEADERS = {
    "wire/command_catalog.h": command_catalog_h,
    "wire/member_names.h": member_names_h,
    "catalogue/service_help.h": service_help_h,
    "catalogue/command_members.h": command_members_h,
    "catalogue/profile_keys.h": profile_keys_h,
    "catalogue/command_line_words.h": command_line_words_h,
    "catalogue/command_line_rows.inc": command_line_rows_inc,
}


# The documents' generated parts.

def markdown_row(cells) -> str:
    return "| " + " | ".join(cells) + " |"


def markdown_table(header, rows) -> list:
    # Blank lines apart from the comments around it, so that it reads as a table.
    return ["", markdown_row(header), "|" + "---|" * len(header)] + [markdown_row(row) for row in rows] + [""]


KIND_WORDS = {"number": ("number", "numbers"), "string": ("string", "strings"),
              "boolean": ("true/false", "true/false")}


def members_text(members) -> str:
    """`a`, `b` (numbers), `c` (string), `d` {`e`, `f`} (strings): members of one kind side by side
    share the kind's word, and so do an object's own when they are all of one kind."""
    groups = []  # [text, kind or None, count, whether a next member of its kind may join]
    for member in members:
        if member.kind != "object":
            if groups and groups[-1][3] and groups[-1][1] == member.kind:
                groups[-1][0] += f", `{member.name}`"
                groups[-1][2] += 1
            else:
                groups.append([f"`{member.name}`", member.kind, 1, True])
            continue
        kinds = {m.kind for m in member.members}
        if len(kinds) == 1 and "object" not in kinds:
            names = ", ".join(f"`{m.name}`" for m in member.members)
            groups.append([f"`{member.name}` {{{names}}}", member.members[0].kind, len(member.members), False])
        else:
            groups.append([f"`{member.name}` {{{members_text(member.members)}}}", None, 0, False])
    return ", ".join(text if kind is None else f"{text} ({KIND_WORDS[kind][count > 1]})"
                     for text, kind, count, _ in groups)


def request_text(members) -> str:
    if not members:
        return "none"
    text = members_text(members)
    return f"none, or {text}" if all(m.optional for m in members) else text


ANSWER_VALUES = {"number": "n", "string": "s", "boolean": "b"}


def answer_text(result) -> str:
    if result.kind != "object":
        return f'`"{result.name}"` is a {KIND_WORDS[result.kind][0]}: {result.meaning}'
    values = ", ".join(f'"{m.name}": {m.always or ANSWER_VALUES[m.kind]}' for m in result.members)
    return f"`{{{values}}}`"


def command_ids_table() -> list:
    return markdown_table(("Id", "Operation", "Request members", "Answer", "Profile"),
                          ((str(c.id), ", ".join(f"`{op.member}`" for op in c.operations), request_text(c.request),
                            answer_text(c.answer), c.profile) for c in catalogue.by_id()))


def profile_keys_table() -> list:
    return markdown_table(("Key", "Type", "Required", "Meaning", "Read by (command id, operation)",
                           "What the client makes of it"),
                          ((f"`{k.name}`", k.type, "yes" if k.required else "no (empty)", k.meaning, k.read_by,
                            k.client) for k in catalogue.PROFILE_KEYS))


def result_codes_table() -> list:
    return markdown_table(("Code", "Name", "When the service answers it"),
                          ((str(r.code) if r.code == 0 else f"0x{r.code:08X}", r.name, r.when)
                           for r in catalogue.RESULT_CODES))


def manual_command_ids() -> list:
    items = [plain(item) for item in id_items(aside=True)]
    items = [f"{item}," for item in items[:-1]] + [f"{items[-1]}.", "Any other id is answered FunctionNotFoundError."]
    # troff fills the paragraph itself; the lines only keep the source readable.
    return [line if not line.startswith((".", "'")) else "\\&" + line for line in wrap_items(items, 95)]


def completion_commands() -> list:
    words = ["status", "help"] + [op.command for op in catalogue.operations()]
    lines = textwrap.wrap(" ".join(words), 100, initial_indent='    local commands="', subsequent_indent=" " * 8,
                          break_long_words=False, break_on_hyphens=False)
    lines[-1] += '"'
    return lines


def completion_arguments() -> list:
    lines = []
    for op in catalogue.operations():
        offered = [(i, p) for i, p in enumerate(op.parameters) if p.words or p.files]
        if not offered:
            continue
        if len(offered) == 1 and offered[0][1].words:
            i, p = offered[0]
            lines.append(f'        {op.command}) ((position == {i})) && choices="{" ".join(p.words)}" ;;')
            continue
        lines.append(f"        {op.command})")
        lines.append("            case $position in")
        for i, p in offered:
            if p.words:
                lines.append(f'                {i}) choices="{" ".join(p.words)}" ;;')
            else:
                lines.append(f"                {i}) compopt -o default 2>/dev/null; return 0 ;;  # {p.name}: file names")
        lines.append("            esac")
        lines.append("            ;;")
    return lines


PARTS = {
    "profile-keys": profile_keys_table,
    "command-ids": command_ids_table,
    "result-codes": result_codes_table,
    "manual-command-ids": manual_command_ids,
    "completion-commands": completion_commands,
    "completion-arguments": completion_arguments,
}

BEGIN = re.compile(r"written from wire/command_catalogue\.py: ([a-z-]+)")


def with_parts(text: str, where: str, write) -> str:
    """The text with each part's lines replaced by write(part)."""
    out = []
    lines = iter(text.splitlines(keepends=True))
    for line in lines:
        out.append(line)
        begin = BEGIN.search(line)
        if not begin:
            continue
        part = begin.group(1)
        if part not in PARTS:
            raise SystemExit(f"{where}: no part named {part}")
        for inside in lines:
            if f"end of {part}" in inside:
                out.extend(generated + "\n" for generated in write(part))
                out.append(inside)
                break
        else:
            raise SystemExit(f"{where}: part {part} has no line that says 'end of {part}'")
    return "".join(out)


def filled_in(text: str, where: str) -> str:
    return with_parts(text, where, lambda part: PARTS[part]())


def emptied(text: str, where: str) -> str:
    return with_parts(text, where, lambda part: [])


def as_kept(name: str, text: str) -> str:
    """What the tree's file `name` holds when it is as it should be."""
    return emptied(text, name) if name in TEMPLATES else filled_in(text, name)


def write_if_changed(path: str, text: str) -> None:
    # Rewrite only what changed, so that what depends on the files rebuilds only then.
    if os.path.exists(path):
        with open(path, encoding="utf-8", newline="") as existing:
            if existing.read() == text:
                return
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8", newline="") as out:
        out.write(text)
    os.replace(path + ".tmp", path)


def read(path: str) -> str:
    with open(path, encoding="utf-8", newline="") as source:
        return source.read()


def main(argv) -> int:
    if len(argv) == 3 and argv[1] == "headers":
        for name, write in HEADERS.items():
            write_if_changed(os.path.join(argv[2], name), write())
        return 0
    if len(argv) == 4 and argv[1] == "document":
        write_if_changed(argv[3], filled_in(read(argv[2]), argv[2]))
        return 0
    if len(argv) == 2 and argv[1] in ("check", "update"):
        stale = []
        for name in DOCUMENTS + TEMPLATES:
            path = os.path.join(SOURCE_DIR, name)
            text = read(path)
            wanted = as_kept(name, text)
            if text == wanted:
                continue
            if argv[1] == "update":
                write_if_changed(path, wanted)
            else:
                stale.append(name)
        if stale:
            print("the catalogue's parts of " + ", ".join(stale) + " are not as they are kept; "
                  "run: python3 wire/write_catalogue.py update", file=sys.stderr)
            return 1
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
