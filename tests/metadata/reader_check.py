#!/usr/bin/env python3
"""Reads each .winmd file back with Mono's tools and compares what they read with the
description of the published API, then checks the rules that the platform's readers enforce.
    reader_check.py WINMD_DIR [REFERENCE_DIR]
REFERENCE_DIR holds Windows.dll, the stand-in of the platform's reference metadata that Mono
resolves the files' references against; without it, the check builds one in a temporary folder."""
import os
import shutil
import subprocess
import sys
import tempfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "metadata"))

from published_api import NAMESPACES  # noqa: E402
from winmd.model import FUNDAMENTAL, AsyncOperation, Enum, Interface, RuntimeClass  # noqa: E402
from winmd_reading import ReaderFailed, read  # noqa: E402

WINDOWS_RUNTIME = 0x4000
METADATA = "Windows.Foundation.Metadata."
# What the files may name of the platform's reference metadata: the types it defines.
PLATFORM_TYPES = {
    "mscorlib": {"System.Object", "System.Enum", "System.Type", "System.ValueType", "System.Attribute",
                 "System.Guid"},
    "Windows": {"Windows.Foundation.IAsyncOperation`1"} | {METADATA + name for name in (
        "GuidAttribute", "VersionAttribute", "ExclusiveToAttribute", "StaticAttribute", "ActivatableAttribute",
        "DefaultAttribute", "ThreadingAttribute", "ThreadingModel", "MarshalingBehaviorAttribute",
        "MarshalingType", "ContractVersionAttribute")},
}
STREAMS = ["Tables (#~)", "Strings", "Blob", "User string", "GUID"]
# Row sizes with every index 2 bytes wide, as a file of this size has them.
ROW_SIZES = {"Module": 10, "TypeRef": 6, "TypeDef": 14, "Field": 6, "Method": 14, "Param": 6,
             "InterfaceImpl": 4, "MemberRef": 6, "Constant": 6, "CustomAttribute": 6, "PropertyMap": 4,
             "Property": 6, "MethodSemantics": 6, "MethodImpl": 6, "Assembly": 22, "AssemblyRef": 20}
VERSION = "255:255:255:255"
MSCORLIB_TOKEN = "B7 7A 5C 56 19 34 E0 89"


def build_reference(folder: str) -> str:
    subprocess.run(["mcs", "-nologo", "-target:library", "-out:" + os.path.join(folder, "Windows.dll"),
                    os.path.join(HERE, "windows_reference.cs")], check=True, capture_output=True, timeout=120)
    return folder


# -- what the description says a reader must find ----------------------------------------------
def type_text(ns, type_) -> str:
    if isinstance(type_, AsyncOperation):
        return f"class [Windows]Windows.Foundation.IAsyncOperation`1<{type_text(ns, type_.result)}>"
    if type_ in FUNDAMENTAL:
        return {"Boolean": "bool", "Int32": "int32", "UInt32": "unsigned int32", "String": "string"}[type_]
    t = ns.find(type_)
    return ("valuetype " if isinstance(t, Enum) else "class ") + ns.full(t.name)


def expected_methods(ns):
    """(owner, name, static, result, params, flags, implementation, param rows) in table order."""
    rows = []

    def method_row(owner, m, flags, implementation, static):
        if m.accessor:
            flags += " specialname"
        params = [("out" if p.out else "in", type_text(ns, p.type) + ("&" if p.out else ""), p.name)
                  for p in m.params]
        param_rows = ([(0, 0, m.result.name)] if m.result else []) + [
            (2 if p.out else 1, i, p.name) for i, p in enumerate(m.params, start=1)]
        result = type_text(ns, m.result.type) if m.result else "void"
        rows.append((ns.full(owner), m.name, static, result, params, flags, implementation, param_rows))

    for t in ns.of_kind(Interface):
        for m in t.methods:
            method_row(t.name, m, "public virtual hidebysig newslot abstract", "cil managed", False)
    for c in ns.of_kind(RuntimeClass):
        if c.activatable:
            rows.append((ns.full(c.name), ".ctor", False, "void", [], "public hidebysig specialname rtspecialname",
                         "runtime managed", []))
        if c.default_interface:
            for m in ns.find(c.default_interface).methods:
                method_row(c.name, m, "public final virtual hidebysig newslot", "runtime managed", False)
        for s in c.statics:
            for m in ns.find(s).methods:
                method_row(c.name, m, "public static hidebysig", "runtime managed", True)
    return rows


def expected_attributes(ns):
    """(parent, attribute, arguments), each parent's in any order."""
    rows = []
    for t in ns.types:
        full = ns.full(t.name)
        if isinstance(t, Interface):
            g = uuid.UUID(t.iid)
            rows.append((full, METADATA + "GuidAttribute",
                         [g.time_low, g.time_mid, g.time_hi_version, *g.bytes[8:]]))
            rows.append((full, METADATA + "ExclusiveToAttribute", [ns.full(t.exclusive_to)]))
        if isinstance(t, RuntimeClass):
            if t.activatable:
                rows.append((full, METADATA + "ActivatableAttribute", [ns.version]))
            for s in t.statics:
                rows.append((full, METADATA + "StaticAttribute", [ns.full(s), ns.version]))
            rows.append((full, METADATA + "ThreadingAttribute", [3]))
            rows.append((full, METADATA + "MarshalingBehaviorAttribute", [2]))
            if t.default_interface:
                rows.append((f"{full} : {ns.full(t.default_interface)}", METADATA + "DefaultAttribute", []))
        rows.append((full, METADATA + "VersionAttribute", [ns.version]))
    return sorted(rows, key=repr)


def expected_properties(ns):
    rows = []

    def add(owner, methods, static):
        names = []
        for m in methods:
            if m.accessor and m.property_name not in names:
                names.append(m.property_name)
        for name in names:
            getter = next((m for m in methods if m.name == "get_" + name), None)
            setter = next((m for m in methods if m.name == "put_" + name), None)
            rows.append((ns.full(owner), static, type_text(ns, getter.result.type), name,
                         getter.name, setter.name if setter else None))

    for t in ns.of_kind(Interface):
        add(t.name, t.methods, False)
    for c in ns.of_kind(RuntimeClass):
        if c.default_interface:
            add(c.name, ns.find(c.default_interface).methods, False)
        for s in c.statics:
            add(c.name, ns.find(s).methods, True)
    return rows


def expected_typedefs(ns):
    rows = [("(null)", 0, "")]
    for t in ns.types:
        if isinstance(t, Enum):
            rows.append((ns.full(t.name), 0x4101, "System.Enum"))
        elif isinstance(t, Interface):
            rows.append((ns.full(t.name), 0x40A0, ""))
        else:
            rows.append((ns.full(t.name), 0x4101 if t.default_interface else 0x4181, "System.Object"))
    return rows


def expected_fields(ns):
    rows = []
    for t in ns.of_kind(Enum):
        full = ns.full(t.name)
        rows.append((full, "public specialname rtspecialname int32 value__"))
        for name, value in t.members:
            rows.append((full, f"public static literal valuetype {full} {name} = int32(0x{value & 0xFFFFFFFF:08x})"))
    return rows


def expected_method_impls(ns):
    rows = []
    for c in ns.of_kind(RuntimeClass):
        if c.default_interface:
            for m in ns.find(c.default_interface).methods:
                rows.append((f"{ns.full(c.default_interface)}::{m.name}", f"{ns.full(c.name)}::{m.name}"))
    return rows


def _differ(problems, what, expected, found):
    if expected == found:
        return
    missing = [x for x in expected if x not in found]
    extra = [x for x in found if x not in expected]
    if not missing and not extra:
        problems.append(f"{what}: in another order than the description's")
        return
    for x in missing[:5]:
        problems.append(f"{what}: not in the file: {x}")
    for x in extra[:5]:
        problems.append(f"{what}: not in the description: {x}")


def compare(ns, reading):
    """What differs between the reading and the description."""
    problems = []
    _differ(problems, "assembly", [(ns.name, VERSION, "0x00008004")], [reading.assembly])
    _differ(problems, "module", [ns.file_name], [reading.module])
    _differ(problems, "assembly references", [("mscorlib", VERSION, MSCORLIB_TOKEN), ("Windows", VERSION, None)],
            reading.assembly_refs)
    _differ(problems, "types", expected_typedefs(ns), reading.typedefs)
    found = [(m.owner, m.name, m.static, m.result, m.params, m.flags, m.implementation, m.param_rows)
             for m in reading.methods]
    expected = expected_methods(ns)
    for owner in dict.fromkeys([row[0] for row in expected + found]):
        _differ(problems, f"methods of {owner}", [r for r in expected if r[0] == owner],
                [r for r in found if r[0] == owner])
    attributes = [(p, a, _unsigned_guid(args) if a == METADATA + "GuidAttribute" else args)
                  for p, a, args in reading.attributes]
    _differ(problems, "attributes", expected_attributes(ns), sorted(attributes, key=repr))
    _differ(problems, "interface implementations",
            [(ns.full(c.name), ns.full(c.default_interface)) for c in ns.of_kind(RuntimeClass) if c.default_interface],
            reading.interface_impls)
    _differ(problems, "properties", expected_properties(ns), reading.properties)
    _differ(problems, "fields", expected_fields(ns), reading.fields)
    _differ(problems, "method implementations", expected_method_impls(ns), reading.method_impls)
    return problems


def _unsigned_guid(args):
    """monodis prints a GUID's fields as signed numbers."""
    widths = [0xFFFFFFFF, 0xFFFF, 0xFFFF] + [0xFF] * 8
    return [a & w for a, w in zip(args, widths)] if len(args) == 11 else args


# -- the rules of the platform's readers, whatever the description ---------------------------
def lint(file_name, reading):
    problems = []
    stem = file_name[:-len(".winmd")] if file_name.endswith(".winmd") else file_name
    if not reading.version_string.startswith("WindowsRuntime "):
        problems.append(f"metadata version string {reading.version_string!r} is not a Windows Runtime one")
    # Mono leaves a stream of a name it does not know unread, and shows the one it misses as empty.
    if [name for name, size in reading.streams if size > 0] != STREAMS:
        problems.append(f"streams {reading.streams} are not exactly {STREAMS}")
    for table, size in reading.row_sizes.items():
        if ROW_SIZES.get(table) != size:
            problems.append(f"table {table}: rows of {size} bytes, not {ROW_SIZES.get(table)}")
    for scope, name in reading.typerefs:
        if name not in PLATFORM_TYPES.get(scope, ()):
            problems.append(f"type reference [{scope}]{name} names no type of the platform's reference metadata")
    types = {name: flags for name, flags, _ in reading.typedefs[1:]}
    classes = {name for name, flags in types.items() if not flags & 0x20}
    for name, flags, _ in reading.typedefs[1:]:
        if not flags & WINDOWS_RUNTIME:
            problems.append(f"{name}: no Windows Runtime flag (flags {flags:#x})")
        if name != stem and not name.startswith(stem + "."):
            problems.append(f"{name}: not in the file's namespace {stem}")
    by_parent = {}
    for parent, attribute, args in reading.attributes:
        by_parent.setdefault(parent, []).append((attribute, args))
    for name, flags in types.items():
        attributes = [a for a, _ in by_parent.get(name, [])]
        if METADATA + "VersionAttribute" not in attributes and METADATA + "ContractVersionAttribute" not in attributes:
            problems.append(f"{name}: no version")
        if flags & 0x20 and METADATA + "GuidAttribute" not in attributes:
            problems.append(f"{name}: an interface without a GUID")
    guids = {}
    for parent, attribute, args in reading.attributes:
        if attribute == METADATA + "GuidAttribute":
            key = tuple(_unsigned_guid(args))
            if key in guids:
                problems.append(f"{parent}: duplicate GUID, also on {guids[key]}")
            guids[key] = parent
        if attribute == METADATA + "ExclusiveToAttribute" and (not args or args[0] not in classes):
            problems.append(f"{parent}: ExclusiveTo names no class of the file: {args}")
        if attribute == METADATA + "StaticAttribute" and (not args or types.get(args[0], 0) & 0x20 == 0):
            problems.append(f"{parent}: Static names no interface of the file: {args}")
    for name, flags, base in reading.typedefs[1:]:
        if base != "System.Object" or flags & 0x80:  # enums, interfaces and classes of statics only
            continue
        defaults = [p for p, a, _ in reading.attributes
                    if a == METADATA + "DefaultAttribute" and p.startswith(name + " : ")]
        if len(defaults) != 1:
            problems.append(f"{name}: a runtime class with {len(defaults)} default interfaces, not exactly one")
    if reading.attribute_parent_keys != sorted(reading.attribute_parent_keys):
        problems.append("custom attributes are not sorted by their parent")
    return problems


def check(path, ns, reference_dir):
    try:
        reading = read(path, reference_dir)
    except ReaderFailed as e:
        return [f"the reader failed: {e}"]
    return lint(os.path.basename(path), reading) + compare(ns, reading)


def main(argv) -> int:
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    temporary = None
    reference = argv[2] if len(argv) == 3 else None
    if reference is None:
        temporary = tempfile.mkdtemp(prefix="winmd-reference-")
        reference = build_reference(temporary)
    try:
        failed = False
        for ns in NAMESPACES:
            problems = check(os.path.join(argv[1], ns.file_name), ns, reference)
            print(f"{ns.file_name}: " + ("read back as described" if not problems else f"{len(problems)} problems"))
            for problem in problems:
                print("  " + problem)
            failed = failed or bool(problems)
        return 1 if failed else 0
    finally:
        if temporary:
            shutil.rmtree(temporary)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
