#!/usr/bin/env python3
"""Writes, from the description of the published API, the C++ that proves the ABI headers
agree with it: compile-time checks of every interface's IID, every member's name and type,
every IAsyncOperation<T> instance's IID (computed here from the metadata's names), the
enumerations and the class names; and, for the tests, a probe of each interface whose members
report their slot, called through the raw vtable, and the table of the runtime classes with the
identifiers of their interfaces, against which the built libraries are activated.
    write_header_checks.py OUTPUT.h"""
import os
import sys
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "metadata"))

from published_api import NAMESPACES  # noqa: E402
from winmd import iids  # noqa: E402
from winmd.model import FUNDAMENTAL, AsyncOperation, Enum, Interface, RuntimeClass  # noqa: E402

ABI_OF = {"Boolean": "boolean", "Int32": "INT32", "UInt32": "UINT32", "String": "HSTRING"}
# How the header names a type argument of IAsyncOperation<T>.
ARGUMENT_OF = {"Boolean": "bool", "Int32": "INT32", "UInt32": "UINT32", "String": "HSTRING"}


def cpp_namespace(ns) -> str:
    """The alias that the checks declare for the namespace's ABI namespace."""
    return ns.name.split(".")[-1]


def guid_literal(text) -> str:
    g = uuid.UUID(str(text))
    d = g.bytes
    data4 = ", ".join(f"0x{b:02X}" for b in d[8:])
    return f"GUID{{0x{g.time_low:08X}, 0x{g.time_mid:04X}, 0x{g.time_hi_version:04X}, {{{data4}}}}}"


def abi_type(ns, type_) -> str:
    """The type of a value at the ABI: an interface pointer for objects."""
    if isinstance(type_, AsyncOperation):
        return f"ABI::Windows::Foundation::IAsyncOperation<{argument_type(ns, type_.result)}>*"
    if type_ in FUNDAMENTAL:
        return ABI_OF[type_]
    t = ns.find(type_)
    if isinstance(t, Enum):
        return f"{cpp_namespace(ns)}::{t.name}"
    if isinstance(t, RuntimeClass):
        return f"{cpp_namespace(ns)}::{t.default_interface}*"
    return f"{cpp_namespace(ns)}::{t.name}*"


def argument_type(ns, type_) -> str:
    if type_ in FUNDAMENTAL:
        return ARGUMENT_OF[type_]
    return f"{cpp_namespace(ns)}::{ns.find(type_).name}"


def parameter_types(ns, method):
    types = [abi_type(ns, p.type) + ("*" if p.out else "") for p in method.params]
    if method.result:
        types.append(abi_type(ns, method.result.type) + "*")
    return types


def async_instances(ns):
    seen = []
    for interface in ns.of_kind(Interface):
        for m in interface.methods:
            for t in [p.type for p in m.params] + ([m.result.type] if m.result else []):
                if isinstance(t, AsyncOperation) and t not in seen:
                    seen.append(t)
    return seen


def write(out):
    w = out.append
    w("// Written by tests/metadata/write_header_checks.py from metadata/published_api.py: the ABI")
    w("// headers checked against the description that the .winmd files are written from.")
    w("#pragma once")
    w("")
    w("#include <span>")
    w("#include <string_view>")
    w("#include <type_traits>")
    w("")
    w('#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"')
    w('#include "ZVRpcClient_Native.h"')
    w("")
    w("namespace published_api {")
    w("")
    w("constexpr bool same_guid(const GUID& a, const GUID& b) {")
    w("    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;")
    w("    for (int i = 0; i < 8; ++i)")
    w("        if (a.Data4[i] != b.Data4[i]) return false;")
    w("    return true;")
    w("}")
    w("")
    w("template <std::size_t N>")
    w("constexpr bool same_text(const char16_t (&a)[N], const char16_t* b) {")
    w("    for (std::size_t i = 0; i < N; ++i)")
    w("        if (a[i] != b[i]) return false;")
    w("    return true;")
    w("}")
    w("")
    w("// One member called at its slot through the raw vtable of a probe that answers each")
    w("// member with the slot the description gives it.")
    w("struct slot_probe {")
    w("    const char* interface_name;")
    w("    const char* member;")
    w("    unsigned slot;")
    w("    HRESULT (*call)();")
    w("};")
    w("")
    w("template <typename Interface>")
    w("struct inspectable_probe : Interface {")
    w("    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }")
    w("    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }")
    w("    ULONG STDMETHODCALLTYPE Release() override { return 1; }")
    w("    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }")
    w("    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }")
    w("    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }")
    w("};")
    w("")
    w("template <typename Interface>")
    w("void** vtable_of(Interface* object) {")
    w("    return *reinterpret_cast<void***>(object);")
    w("}")
    probes = []
    for ns in NAMESPACES:
        cns = cpp_namespace(ns)
        w("")
        w(f"// {ns.name}")
        w(f"namespace {cns} = ABI::{ns.name.replace('.', '::')};")
        for instance in async_instances(ns):
            computed = iids.iid(ns, instance)
            w(f"// {iids.signature(ns, instance)}")
            w(f"static_assert(same_guid({abi_type(ns, instance)[:-1]}::iid, {guid_literal(computed)}),")
            w(f"              \"IAsyncOperation<{instance.result}>: IID\");")
        for t in ns.types:
            if isinstance(t, Enum):
                w(f"static_assert(std::is_same_v<std::underlying_type_t<{cns}::{t.name}>, INT32>, \"{t.name}: Int32\");")
                for member, value in t.members:
                    w(f"static_assert({cns}::{t.name}_{member} == {value}, \"{t.name}.{member}\");")
            elif isinstance(t, RuntimeClass):
                constant = "RuntimeClass_" + ns.full(t.name).replace(".", "_")
                w(f"static_assert(same_text({constant}, u\"{ns.full(t.name)}\"), \"{t.name}: class name\");")
            elif isinstance(t, Interface):
                i = f"{cns}::{t.name}"
                w(f"static_assert(std::is_base_of_v<IInspectable, {i}>, \"{t.name}: derives from IInspectable\");")
                w(f"static_assert(same_guid({i}::iid, {guid_literal(t.iid)}), \"{t.name}: IID\");")
                for m in t.methods:
                    signature = ", ".join(parameter_types(ns, m))
                    w(f"static_assert(std::is_same_v<decltype(&{i}::{m.name}), HRESULT (STDMETHODCALLTYPE {i}::*)({signature})>,")
                    w(f"              \"{t.name}::{m.name}: parameter and result types\");")
                probe = f"{cns}_{t.name}_probe"
                w(f"struct {probe} final : inspectable_probe<{i}> {{")
                for slot, m in enumerate(t.methods, start=6):
                    w(f"    HRESULT STDMETHODCALLTYPE {m.name}({', '.join(parameter_types(ns, m))}) override {{ return {slot}; }}")
                w("};")
                for slot, m in enumerate(t.methods, start=6):
                    types = parameter_types(ns, m)
                    function = f"call_{probe}_{slot}"
                    args = "".join(", nullptr" if ty.endswith("*") else f", {ty}{{}}" for ty in types)
                    w(f"inline HRESULT {function}() {{")
                    w(f"    {probe} probe;")
                    w(f"    {i}* object = &probe;")
                    w(f"    using member = HRESULT(STDMETHODCALLTYPE*)({', '.join(['void*'] + types)});")
                    w(f"    return reinterpret_cast<member>(vtable_of(object)[{slot}])(object{args});")
                    w("}")
                    probes.append(f"    {{\"{t.name}\", \"{m.name}\", {slot}, &{function}}},")
                # A member that the header has and the description lacks leaves the probe abstract.
                w(f"static_assert(!std::is_abstract_v<{probe}>, \"{t.name}: no member beyond the description's\");")
    w("")
    w("inline constexpr slot_probe slot_probes[] = {")
    out.extend(probes)
    w("};")
    write_class_table(w)
    w("")
    w("}  // namespace published_api")


def write_class_table(w):
    """Every interface and runtime class of the description, the IIDs written from the
    description itself rather than taken from the headers."""
    w("")
    w("struct published_interface {")
    w("    const char* name;")
    w("    GUID iid;")
    w("};")
    w("")
    w("inline constexpr published_interface interfaces[] = {")
    for ns in NAMESPACES:
        for t in ns.of_kind(Interface):
            w(f"    {{\"{ns.full(t.name)}\", {guid_literal(t.iid)}}},")
    w("};")
    w("")
    w("// `default_interface` is null for a class of statics only; `activatable` means that its")
    w("// factory's ActivateInstance makes instances.")
    w("struct runtime_class {")
    w("    std::u16string_view name;")
    w("    bool activatable;")
    w("    const published_interface* default_interface;")
    w("    std::span<const published_interface* const> statics;")
    w("};")
    w("")

    listed = [t for ns in NAMESPACES for t in ns.of_kind(Interface)]

    def entry(ns, name):
        return f"&interfaces[{listed.index(ns.find(name))}]"

    rows = []
    for ns in NAMESPACES:
        for c in ns.of_kind(RuntimeClass):
            statics = "{}"
            if c.statics:
                array = f"{cpp_namespace(ns)}_{c.name}_statics"
                w(f"inline constexpr const published_interface* {array}[] = {{{', '.join(entry(ns, s) for s in c.statics)}}};")
                statics = array
            default = entry(ns, c.default_interface) if c.default_interface else "nullptr"
            activatable = "true" if c.activatable else "false"
            rows.append(f"    {{u\"{ns.full(c.name)}\", {activatable}, {default}, {statics}}},")
    w("")
    w("inline constexpr runtime_class runtime_classes[] = {")
    for row in rows:
        w(row)
    w("};")


def main(argv) -> int:
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    lines = []
    write(lines)
    text = "\n".join(lines) + "\n"
    if os.path.exists(argv[1]) and open(argv[1], encoding="utf-8").read() == text:
        return 0
    with open(argv[1], "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
