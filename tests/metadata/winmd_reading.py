"""What Mono's metadata tools read from a .winmd file: monodis's dumps of the tables and the
disassembly, and pedump's view of the image and the metadata root, parsed into plain data.

pedump's verifier (--verify) is left out: it wants ECMA's section alignment of 0x2000 where the
platform's files have 0x1000, and it asserts on an image without an import table, which no
.winmd has. monodis reads the Windows Runtime flag (0x4000) without complaint but does not
show it in the disassembly; the flags come from its TypeDef dump."""
import os
import re
import subprocess
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

TIMEOUT = 60


class ReaderFailed(Exception):
    pass


def _run(args, env) -> str:
    try:
        done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as e:
        raise ReaderFailed(f"{' '.join(args)}: no answer within {TIMEOUT} s") from e
    # monodis says on stderr which runtime it picked; anything else there, or a crash, is a failure.
    noise = [line for line in done.stderr.splitlines()
             if line and "runtime version supported" not in line and "Using default runtime" not in line]
    if done.returncode != 0 or noise:
        raise ReaderFailed(f"{' '.join(args)} (exit {done.returncode}): " + " | ".join(noise[:3]))
    return "\n".join(line for line in done.stdout.splitlines()
                     if "runtime version supported" not in line and "Using default runtime" not in line)


@dataclass
class MethodReading:
    row: int
    owner: str
    name: str
    static: bool
    result: str
    params: List[Tuple[str, str, str]]  # direction, type, name
    flags: str = ""                     # the words of the .method line
    implementation: str = ""            # "cil managed" or "runtime managed"
    param_rows: List[Tuple[int, int, str]] = field(default_factory=list)  # flags, sequence, name


@dataclass
class Reading:
    version_string: str = ""
    streams: List[Tuple[str, int]] = field(default_factory=list)  # name, size
    row_sizes: Dict[str, int] = field(default_factory=dict)
    assembly: Tuple[str, str, str] = ("", "", "")
    module: str = ""
    assembly_refs: List[Tuple[str, str, Optional[str]]] = field(default_factory=list)
    typerefs: List[Tuple[str, str]] = field(default_factory=list)   # scope, full name
    typedefs: List[Tuple[str, int, str]] = field(default_factory=list)  # full name, flags, base
    methods: List[MethodReading] = field(default_factory=list)
    attributes: List[Tuple[str, str, list]] = field(default_factory=list)  # parent, attribute, arguments
    attribute_parent_keys: List[int] = field(default_factory=list)
    interface_impls: List[Tuple[str, str]] = field(default_factory=list)
    properties: List[Tuple[str, bool, str, str, Optional[str], Optional[str]]] = field(default_factory=list)
    fields: List[Tuple[str, str]] = field(default_factory=list)     # owner, field text
    method_impls: List[Tuple[str, str]] = field(default_factory=list)  # declaration, body


_PARAM = re.compile(r"^\[(in|out)\] (.+?)(&?) '?([A-Za-z_][A-Za-z0-9_]*)'?$")
_SIGNATURE = re.compile(r"^(instance )?default (.+) (\S+) \((.*)\)\s*$")


def parse_signature(text: str):
    """`instance default bool SetKey ([in] string keyName)` → static, result, name, params."""
    m = _SIGNATURE.match(text.strip())
    if not m:
        raise ReaderFailed(f"unreadable signature: {text!r}")
    params = []
    if m.group(4).strip():
        for part in m.group(4).split(", "):
            p = _PARAM.match(part.strip())
            if not p:
                raise ReaderFailed(f"unreadable parameter: {part!r}")
            params.append((p.group(1), p.group(2) + p.group(3), p.group(4)))
    return m.group(1) is None, m.group(2), m.group(3).strip("'"), params


def _parse_arguments(text: str) -> list:
    """monodis prints a System.Type argument with one byte too many, the first byte of what
    follows it (a version's 0x01, say): a control character at the end is dropped."""
    args = []
    for item in re.findall(r'"[^"]*"|-?\d+', text):
        if item.startswith('"'):
            item = item[1:-1]
            args.append(item[:-1] if item and ord(item[-1]) < 0x20 else item)
        else:
            args.append(int(item))
    return args


# HasCustomAttribute tags of the parents that these files use, for the table's sort order.
_PARENT_TAGS = {"MethodDef": 0, "Field": 1, "TypeRef": 2, "TypeDef": 3, "Param": 4, "InterfaceImpl": 5,
                "MemberRef": 6, "Module": 7, "Property": 9, "Assembly": 14, "AssemblyRef": 15}


def read(path: str, reference_dir: str) -> Reading:
    env = dict(os.environ, MONO_PATH=reference_dir)
    reading = Reading()
    _read_pedump(_run(["pedump", path], env), reading)
    for line in _run(["monodis", "--typeref", path], env).splitlines():
        m = re.match(r"^\d+: \[([^\]]+)\](\S+)$", line)
        if m:
            reading.typerefs.append((m.group(1), m.group(2)))
    typedef_names = {}
    for line in _run(["monodis", "--typedef", path], env).splitlines():
        m = re.match(r"^(\d+): (\S+) \(flist=\d+, mlist=\d+, flags=(0x[0-9a-f]+), extends=(0x[0-9a-f]+)\)$", line)
        if m:
            extends = int(m.group(4), 16)
            base = ""
            if extends:
                tag, row = extends & 3, extends >> 2
                base = reading.typerefs[row - 1][1] if tag == 1 else f"<TypeDefOrRef {extends:#x}>"
            typedef_names[int(m.group(1))] = m.group(2)
            reading.typedefs.append((m.group(2), int(m.group(3), 16), base))
    _read_methods(path, env, reading)
    impl_rows = []
    for line in _run(["monodis", "--interface", path], env).splitlines():
        m = re.match(r"^\d+: (\S+) implements (\S+)$", line)
        if m:
            impl_rows.append((m.group(1), m.group(2)))
    reading.interface_impls = impl_rows
    for line in _run(["monodis", "--customattr", path], env).splitlines():
        m = re.match(r"^\d+: (\w+): (\d+): instance void class \[[^\]]+\](\S+)::'\.ctor'\(.*?\) \[(.*)\]$", line)
        if not m:
            if re.match(r"^\d+:", line):
                raise ReaderFailed(f"unreadable attribute: {line!r}")
            continue
        kind, row = m.group(1), int(m.group(2))
        if kind == "TypeDef":
            parent = typedef_names.get(row, f"TypeDef {row}")
        elif kind == "InterfaceImpl":
            parent = "{} : {}".format(*impl_rows[row - 1]) if row <= len(impl_rows) else f"InterfaceImpl {row}"
        else:
            parent = f"{kind} {row}"
        reading.attributes.append((parent, m.group(3), _parse_arguments(m.group(4))))
        reading.attribute_parent_keys.append(row << 5 | _PARENT_TAGS.get(kind, 31))
    declaration = None
    for line in _run(["monodis", "--methodimpl", path], env).splitlines():
        m = re.match(r"^\s*(decl|impl): .*class (\S+)::([^(]+)\(", line)
        if m and m.group(1) == "decl":
            declaration = f"{m.group(2)}::{m.group(3)}"
        elif m:
            reading.method_impls.append((declaration, f"{m.group(2)}::{m.group(3)}"))
    _read_disassembly(_run(["monodis", path], env), reading)
    return reading


def _read_pedump(text: str, reading: Reading):
    m = re.search(r"Version string: (.*)", text)
    reading.version_string = m.group(1).strip() if m else ""
    pointers = text.split("Metadata pointers:")[-1].split("Rows:")[0] if "Metadata pointers:" in text else ""
    reading.streams = [(m.group(1).strip(), int(m.group(2))) for m in
                       re.finditer(r"^\s*([^:\n]+): 0x[0-9a-f]+ - 0x[0-9a-f]+ \[(\d+) ==", pointers, re.M)]
    for m in re.finditer(r"^Table (\w+): \d+ records \((\d+) bytes", text, re.M):
        reading.row_sizes[m.group(1)] = int(m.group(2))


def _read_methods(path, env, reading):
    owner = ""
    rows = []
    for line in _run(["monodis", "--method", path], env).splitlines():
        if line.startswith("########## "):
            owner = line[len("########## "):].strip()
            continue
        m = re.match(r"^(\d+): (.*)\(param: (\d+) impl_flags: (.*?) \)$", line)
        if m:
            if "failed to parse" in line:
                raise ReaderFailed(f"method {m.group(1)}: {line}")
            static, result, name, params = parse_signature(m.group(2))
            reading.methods.append(MethodReading(int(m.group(1)), owner, name, static, result, params,
                                                 implementation=m.group(4).strip()))
            rows.append(int(m.group(3)))
    param_table = []
    for line in _run(["monodis", "--param", path], env).splitlines():
        m = re.match(r"^(\d+): (0x[0-9a-f]+) (\d+) (\S+)$", line)
        if m:
            param_table.append((int(m.group(2), 16), int(m.group(3)), m.group(4)))
    for i, method in enumerate(reading.methods):
        end = rows[i + 1] if i + 1 < len(rows) else len(param_table) + 1
        method.param_rows = param_table[rows[i] - 1:end - 1]


def _read_disassembly(text: str, reading: Reading):
    lines = text.splitlines()
    header = "\n".join(lines[:40])
    for m in re.finditer(r"\.assembly extern (\S+)\s*\{\s*\.ver (\S+)(?:\s*\.publickeytoken = \(([0-9A-F ]+)\))?", header):
        reading.assembly_refs.append((m.group(1), m.group(2), m.group(3).strip() if m.group(3) else None))
    m = re.search(r"\.assembly '?([^'\s]+)'?\s*\{\s*\.hash algorithm (\S+)\s*\.ver\s+(\S+)", header)
    if m:
        reading.assembly = (m.group(1), m.group(3), m.group(2))
    m = re.search(r"^\.module (\S+)", header, re.M)
    reading.module = m.group(1) if m else ""
    owner = ""
    by_row = {method.row: method for method in reading.methods}
    row = None
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        m = re.match(r"^\.class .* (\S+)$", line)
        if m:
            namespace = _current_namespace(lines, i)
            owner = f"{namespace}.{m.group(1)}" if namespace else m.group(1)
        m = re.match(r"^// method line (\d+)$", line)
        if m:
            row = int(m.group(1))
        if line.startswith(".method ") and row in by_row:
            by_row[row].flags = line[len(".method "):].strip()
        if line.startswith(".field "):
            reading.fields.append((owner, " ".join(line[len(".field "):].split())))
        m = re.match(r"^\.property (instance )?(.+) (\S+) \(\)$", line)
        if m:
            getter = setter = None
            j = i + 1
            while j < len(lines) and lines[j].strip() != "}":
                accessor = re.match(r"^\.(get|set) .*::(\S+) \(", lines[j].strip())
                if accessor:
                    if accessor.group(1) == "get":
                        getter = accessor.group(2)
                    else:
                        setter = accessor.group(2)
                j += 1
            reading.properties.append((owner, m.group(1) is None, m.group(2), m.group(3), getter, setter))
            i = j
        i += 1


def _current_namespace(lines, index) -> str:
    for k in range(index, -1, -1):
        m = re.match(r"^\.namespace (\S+)$", lines[k].strip())
        if m:
            return m.group(1)
        if lines[k].startswith("}"):
            return ""
    return ""
