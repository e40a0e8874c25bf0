"""From a namespace's description to the rows of its metadata tables, as the platform's own
tools lay out a Windows Runtime component."""
import hashlib
import struct
import uuid

from . import tables as T
from .heaps import BlobHeap, GuidHeap, StringHeap, compressed
from .model import FUNDAMENTAL, AsyncOperation, Enum, Interface, Namespace, RuntimeClass

# TypeDef flags
ENUM_FLAGS = 0x4101            # public, sealed, Windows Runtime
INTERFACE_FLAGS = 0x40A0       # not public (exclusive to its class), interface, abstract, Windows Runtime
CLASS_FLAGS = 0x4101           # public, sealed, Windows Runtime
STATIC_CLASS_FLAGS = 0x4181    # also abstract: no instances

# Field flags
VALUE_FIELD_FLAGS = 0x0606     # public, special name, runtime special name
LITERAL_FIELD_FLAGS = 0x8056   # public, static, literal, has default

# MethodDef flags and implementation flags
INTERFACE_METHOD_FLAGS = 0x05C6   # public, virtual, hide by sig, new slot, abstract
SPECIAL_NAME = 0x0800
CLASS_METHOD_FLAGS = 0x01E6       # public, final, virtual, hide by sig, new slot
STATIC_METHOD_FLAGS = 0x0096      # public, static, hide by sig
CONSTRUCTOR_FLAGS = 0x1886        # public, hide by sig, special name, runtime special name
RUNTIME_IMPL = 0x0003

PARAM_IN, PARAM_OUT = 0x0001, 0x0002
GETTER, SETTER = 0x0002, 0x0001
THREADING_BOTH, MARSHALING_AGILE = 3, 2

ELEMENT = {"Boolean": 0x02, "Int32": 0x08, "UInt32": 0x09, "String": 0x0E}
VOID, BYREF, VALUETYPE, CLASS, GENERICINST = 0x01, 0x10, 0x11, 0x12, 0x15
HASTHIS, STATIC_CALL = 0x20, 0x00
PROPERTY_SIG = 0x08

WINDOWS_VERSION = (255, 255, 255, 255)
WINDOWS_RUNTIME_ASSEMBLY = 0x0200
MSCORLIB_TOKEN = bytes.fromhex("b77a5c561934e089")
SHA1_ALGORITHM = 0x8004
METADATA_NS = "Windows.Foundation.Metadata"


def mvid(ns: Namespace) -> bytes:
    """The module's identity follows from its description alone, so that builds repeat."""
    return hashlib.sha1(repr(ns).encode("utf-8")).digest()[:16]


def _ser_string(text: str) -> bytes:
    data = text.encode("utf-8")
    return compressed(len(data)) + data


class Emitter:
    def __init__(self, ns: Namespace):
        self.ns = ns
        self.strings, self.blobs, self.guids = StringHeap(), BlobHeap(), GuidHeap()
        self.rows = {table: [] for table in T.SCHEMA}
        self._typerefs = {}
        self._ctors = {}
        self._typedef_row = {}
        self._interface_methods = {}  # interface name → its MethodDef rows
        self._attributes = []  # (parent coded, ctor coded, value) in the order written

    # -- references -------------------------------------------------------------------------
    def _add(self, table: int, row: tuple) -> int:
        self.rows[table].append(row)
        return len(self.rows[table])

    def typeref(self, namespace: str, name: str) -> int:
        key = (namespace, name)
        if key not in self._typerefs:
            scope = self.assembly_refs["mscorlib" if namespace == "System" else "Windows"]
            self._typerefs[key] = self._add(T.TYPEREF, (
                T.coded("ResolutionScope", T.ASSEMBLYREF, scope), self.strings.add(name),
                self.strings.add(namespace)))
        return self._typerefs[key]

    def _typeref_encoded(self, namespace: str, name: str) -> bytes:
        return compressed(T.coded("TypeDefOrRef", T.TYPEREF, self.typeref(namespace, name)))

    def type_signature(self, type_) -> bytes:
        if isinstance(type_, AsyncOperation):
            return (bytes([GENERICINST, CLASS]) + self._typeref_encoded("Windows.Foundation", "IAsyncOperation`1")
                    + compressed(1) + self.type_signature(type_.result))
        if type_ in FUNDAMENTAL:
            return bytes([ELEMENT[type_]])
        definition = self.ns.find(type_)
        element = VALUETYPE if isinstance(definition, Enum) else CLASS
        return bytes([element]) + compressed(T.coded("TypeDefOrRef", T.TYPEDEF, self._typedef_row[type_]))

    def method_signature(self, method, static: bool) -> bytes:
        sig = bytearray([STATIC_CALL if static else HASTHIS]) + compressed(len(method.params))
        sig += self.type_signature(method.result.type) if method.result else bytes([VOID])
        for param in method.params:
            sig += (bytes([BYREF]) if param.out else b"") + self.type_signature(param.type)
        return bytes(sig)

    def attribute_ctor(self, name: str, *parameters: bytes) -> int:
        """The MemberRef of an attribute's constructor in Windows.Foundation.Metadata."""
        signature = bytes([HASTHIS]) + compressed(len(parameters)) + bytes([VOID]) + b"".join(parameters)
        key = (name, signature)
        if key not in self._ctors:
            parent = T.coded("MemberRefParent", T.TYPEREF, self.typeref(METADATA_NS, name))
            self._ctors[key] = self._add(T.MEMBERREF, (parent, self.strings.add(".ctor"), self.blobs.add(signature)))
        return self._ctors[key]

    def attribute(self, parent: int, ctor: int, fixed_args: bytes):
        self._attributes.append((parent, T.coded("CustomAttributeType", T.MEMBERREF, ctor),
                                 self.blobs.add(b"\x01\x00" + fixed_args + b"\x00\x00")))

    def _system_type(self) -> bytes:
        return bytes([CLASS]) + self._typeref_encoded("System", "Type")

    # -- the attributes of the platform's conventions ----------------------------------------
    def version_attribute(self, parent: int):
        self.attribute(parent, self.attribute_ctor("VersionAttribute", b"\x09"), struct.pack("<I", self.ns.version))

    def guid_attribute(self, parent: int, iid: str):
        ctor = self.attribute_ctor("GuidAttribute", b"\x09", b"\x07", b"\x07", *([b"\x05"] * 8))
        self.attribute(parent, ctor, uuid.UUID(iid).bytes_le)

    def exclusive_to_attribute(self, parent: int, class_name: str):
        ctor = self.attribute_ctor("ExclusiveToAttribute", self._system_type())
        self.attribute(parent, ctor, _ser_string(self.ns.full(class_name)))

    def static_attribute(self, parent: int, interface_name: str):
        ctor = self.attribute_ctor("StaticAttribute", self._system_type(), b"\x09")
        self.attribute(parent, ctor, _ser_string(self.ns.full(interface_name)) + struct.pack("<I", self.ns.version))

    def activatable_attribute(self, parent: int):
        ctor = self.attribute_ctor("ActivatableAttribute", b"\x09")
        self.attribute(parent, ctor, struct.pack("<I", self.ns.version))

    def enum_attribute(self, parent: int, attribute: str, enum: str, value: int):
        ctor = self.attribute_ctor(attribute, bytes([VALUETYPE]) + self._typeref_encoded(METADATA_NS, enum))
        self.attribute(parent, ctor, struct.pack("<i", value))

    def default_attribute(self, parent: int):
        self.attribute(parent, self.attribute_ctor("DefaultAttribute"), b"")

    # -- definitions --------------------------------------------------------------------------
    def _method(self, method, flags: int, impl_flags: int, static: bool) -> int:
        first_param = len(self.rows[T.PARAM]) + 1
        if method.result:
            self._add(T.PARAM, (0, 0, self.strings.add(method.result.name)))
        for sequence, param in enumerate(method.params, start=1):
            self._add(T.PARAM, (PARAM_OUT if param.out else PARAM_IN, sequence, self.strings.add(param.name)))
        if method.accessor:
            flags |= SPECIAL_NAME
        return self._add(T.METHODDEF, (0, impl_flags, flags, self.strings.add(method.name),
                                       self.blobs.add(self.method_signature(method, static)), first_param))

    def _properties(self, owner_row: int, members):
        """A property per accessor name, in the order of first appearance, with its accessors.
        `members` holds (method, its MethodDef row, whether it is static)."""
        names = []
        for m, _, static in members:
            if m.accessor and (m.property_name, static) not in names:
                names.append((m.property_name, static))
        if not names:
            return
        self._add(T.PROPERTYMAP, (owner_row, len(self.rows[T.PROPERTY]) + 1))
        for name, static in names:
            accessors = [(m, row) for m, row, s in members if m.accessor and m.property_name == name and s == static]
            getter = next(m for m, _ in accessors if m.accessor == "get")
            signature = (bytes([PROPERTY_SIG | (0 if static else HASTHIS)]) + compressed(0)
                         + self.type_signature(getter.result.type))
            row = self._add(T.PROPERTY, (0, self.strings.add(name), self.blobs.add(signature)))
            association = T.coded("HasSemantics", T.PROPERTY, row)
            for m, method_row in accessors:
                self.rows[T.METHODSEMANTICS].append(
                    (GETTER if m.accessor == "get" else SETTER, method_row, association))

    def _typedef(self, flags: int, name: str, namespace: str, extends: int) -> int:
        return self._add(T.TYPEDEF, (flags, self.strings.add(name), self.strings.add(namespace), extends,
                                     len(self.rows[T.FIELD]) + 1, len(self.rows[T.METHODDEF]) + 1))

    def _enum(self, enum: Enum):
        row = self._typedef(ENUM_FLAGS, enum.name, self.ns.name,
                            T.coded("TypeDefOrRef", T.TYPEREF, self.typeref("System", "Enum")))
        self._add(T.FIELD, (VALUE_FIELD_FLAGS, self.strings.add("value__"), self.blobs.add(b"\x06\x08")))
        literal = b"\x06" + self.type_signature(enum.name)
        for name, value in enum.members:
            field = self._add(T.FIELD, (LITERAL_FIELD_FLAGS, self.strings.add(name), self.blobs.add(literal)))
            self.rows[T.CONSTANT].append((ELEMENT["Int32"], T.coded("HasConstant", T.FIELD, field),
                                          self.blobs.add(struct.pack("<i", value))))
        self.version_attribute(T.coded("HasCustomAttribute", T.TYPEDEF, row))
        return row

    def _interface(self, interface: Interface):
        row = self._typedef(INTERFACE_FLAGS, interface.name, self.ns.name, 0)
        self._interface_methods[interface.name] = [
            self._method(m, INTERFACE_METHOD_FLAGS, 0, static=False) for m in interface.methods]
        self._properties(row, [(m, r, False) for m, r in zip(interface.methods, self._interface_methods[interface.name])])
        parent = T.coded("HasCustomAttribute", T.TYPEDEF, row)
        self.guid_attribute(parent, interface.iid)
        self.version_attribute(parent)
        self.exclusive_to_attribute(parent, interface.exclusive_to)
        return row

    def _class(self, cls: RuntimeClass):
        flags = CLASS_FLAGS if cls.default_interface else STATIC_CLASS_FLAGS
        row = self._typedef(flags, cls.name, self.ns.name,
                            T.coded("TypeDefOrRef", T.TYPEREF, self.typeref("System", "Object")))
        if cls.activatable:
            self._add(T.METHODDEF, (0, RUNTIME_IMPL, CONSTRUCTOR_FLAGS, self.strings.add(".ctor"),
                                    self.blobs.add(b"\x20\x00\x01"), len(self.rows[T.PARAM]) + 1))
        # The class repeats its interfaces' members: the default interface's as instance
        # members that implement them, the statics' as static members.
        members = []
        if cls.default_interface:
            interface = self.ns.find(cls.default_interface)
            for m, declaration in zip(interface.methods, self._interface_methods[interface.name]):
                body = self._method(m, CLASS_METHOD_FLAGS, RUNTIME_IMPL, static=False)
                self.rows[T.METHODIMPL].append((row, T.coded("MethodDefOrRef", T.METHODDEF, body),
                                                T.coded("MethodDefOrRef", T.METHODDEF, declaration)))
                members.append((m, body, False))
        for name in cls.statics:
            for m in self.ns.find(name).methods:
                members.append((m, self._method(m, STATIC_METHOD_FLAGS, RUNTIME_IMPL, static=True), True))
        self._properties(row, members)
        if cls.default_interface:
            impl = self._add(T.INTERFACEIMPL, (row, T.coded(
                "TypeDefOrRef", T.TYPEDEF, self._typedef_row[cls.default_interface])))
            self.default_attribute(T.coded("HasCustomAttribute", T.INTERFACEIMPL, impl))
        parent = T.coded("HasCustomAttribute", T.TYPEDEF, row)
        if cls.activatable:
            self.activatable_attribute(parent)
        for name in cls.statics:
            self.static_attribute(parent, name)
        self.enum_attribute(parent, "ThreadingAttribute", "ThreadingModel", THREADING_BOTH)
        self.enum_attribute(parent, "MarshalingBehaviorAttribute", "MarshalingType", MARSHALING_AGILE)
        self.version_attribute(parent)
        return row

    def emit(self):
        ns = self.ns
        self.assembly_refs = {
            "mscorlib": self._add(T.ASSEMBLYREF, (*WINDOWS_VERSION, 0, self.blobs.add(MSCORLIB_TOKEN),
                                                  self.strings.add("mscorlib"), 0, 0)),
            "Windows": self._add(T.ASSEMBLYREF, (*WINDOWS_VERSION, WINDOWS_RUNTIME_ASSEMBLY, 0,
                                                 self.strings.add("Windows"), 0, 0)),
        }
        self._add(T.MODULE, (0, self.strings.add(ns.file_name), self.guids.add(mvid(ns)), 0, 0))
        self._add(T.ASSEMBLY, (SHA1_ALGORITHM, *WINDOWS_VERSION, WINDOWS_RUNTIME_ASSEMBLY, 0,
                               self.strings.add(ns.name), 0))
        # Row 1 is <Module>; every type's row is known before any signature names it.
        for index, t in enumerate(ns.types, start=2):
            self._typedef_row[t.name] = index
        self._typedef(0, "<Module>", "", 0)
        # A class copies its interfaces' members, so they are described before it.
        for t in ns.types:
            kind = {Enum: self._enum, Interface: self._interface, RuntimeClass: self._class}[type(t)]
            if isinstance(t, RuntimeClass):
                for name in (t.default_interface, *t.statics):
                    if name and name not in self._interface_methods:
                        raise ValueError(f"{t.name}: interface {name} must be listed before the class")
            if kind(t) != self._typedef_row[t.name]:
                raise AssertionError("type rows out of step")
        # Keyed tables in order of their key as stored, stable within one owner.
        self.rows[T.CUSTOMATTRIBUTE] = sorted(self._attributes, key=lambda row: row[0])
        # InterfaceImpl rows are named by attributes, so they are written in order instead.
        for table in (T.CONSTANT, T.METHODSEMANTICS, T.METHODIMPL):
            self.rows[table] = sorted(self.rows[table], key=lambda row: row[T.SORT_KEYS[table]])
        return self.rows


def metadata_tables(ns: Namespace):
    """The `#~` stream and the heaps of a namespace's metadata."""
    emitter = Emitter(ns)
    rows = emitter.emit()
    strings, guids, blobs = emitter.strings.bytes(), emitter.guids.bytes(), emitter.blobs.bytes()
    table_stream = T.serialize(rows, {"string": len(strings), "guid": len(guids), "blob": len(blobs)})
    return table_stream, strings, guids, blobs
