"""The `#~` stream: the tables this writer uses, their columns, coded indexes and widths."""
import struct

MODULE, TYPEREF, TYPEDEF, FIELD, METHODDEF, PARAM = 0x00, 0x01, 0x02, 0x04, 0x06, 0x08
INTERFACEIMPL, MEMBERREF, CONSTANT, CUSTOMATTRIBUTE = 0x09, 0x0A, 0x0B, 0x0C
DECLSECURITY, STANDALONESIG, EVENT = 0x0E, 0x11, 0x14
PROPERTYMAP, PROPERTY, METHODSEMANTICS, METHODIMPL = 0x15, 0x17, 0x18, 0x19
MODULEREF, TYPESPEC, ASSEMBLY, ASSEMBLYREF = 0x1A, 0x1B, 0x20, 0x23
FILE, EXPORTEDTYPE, MANIFESTRESOURCE, GENERICPARAM, METHODSPEC, GENERICPARAMCONSTRAINT = (
    0x26, 0x27, 0x28, 0x2A, 0x2B, 0x2C)

# Coded index families: the tables by tag (None for a tag that names no table), and the tag bits.
CODED = {
    "TypeDefOrRef": ((TYPEDEF, TYPEREF, TYPESPEC), 2),
    "HasConstant": ((FIELD, PARAM, PROPERTY), 2),
    "HasCustomAttribute": ((METHODDEF, FIELD, TYPEREF, TYPEDEF, PARAM, INTERFACEIMPL, MEMBERREF, MODULE,
                            DECLSECURITY, PROPERTY, EVENT, STANDALONESIG, MODULEREF, TYPESPEC, ASSEMBLY,
                            ASSEMBLYREF, FILE, EXPORTEDTYPE, MANIFESTRESOURCE, GENERICPARAM,
                            GENERICPARAMCONSTRAINT, METHODSPEC), 5),
    "CustomAttributeType": ((None, None, METHODDEF, MEMBERREF, None), 3),
    "HasSemantics": ((EVENT, PROPERTY), 1),
    "MethodDefOrRef": ((METHODDEF, MEMBERREF), 1),
    "MemberRefParent": ((TYPEDEF, TYPEREF, MODULEREF, METHODDEF, TYPESPEC), 3),
    "ResolutionScope": ((MODULE, MODULEREF, ASSEMBLYREF, TYPEREF), 2),
}


def coded(family: str, table: int, row: int) -> int:
    tables, bits = CODED[family]
    return row << bits | tables.index(table)


# Columns: "u1" (with a pad byte), "u2", "u4", a heap ("string", "guid", "blob"), a table number
# (a plain index) or a coded family's name.
SCHEMA = {
    MODULE: ("u2", "string", "guid", "guid", "guid"),
    TYPEREF: ("ResolutionScope", "string", "string"),
    TYPEDEF: ("u4", "string", "string", "TypeDefOrRef", FIELD, METHODDEF),
    FIELD: ("u2", "string", "blob"),
    METHODDEF: ("u4", "u2", "u2", "string", "blob", PARAM),
    PARAM: ("u2", "u2", "string"),
    INTERFACEIMPL: (TYPEDEF, "TypeDefOrRef"),
    MEMBERREF: ("MemberRefParent", "string", "blob"),
    CONSTANT: ("u1", "HasConstant", "blob"),
    CUSTOMATTRIBUTE: ("HasCustomAttribute", "CustomAttributeType", "blob"),
    PROPERTYMAP: (TYPEDEF, PROPERTY),
    PROPERTY: ("u2", "string", "blob"),
    METHODSEMANTICS: ("u2", METHODDEF, "HasSemantics"),
    METHODIMPL: (TYPEDEF, "MethodDefOrRef", "MethodDefOrRef"),
    TYPESPEC: ("blob",),
    ASSEMBLY: ("u4", "u2", "u2", "u2", "u2", "u4", "blob", "string", "string"),
    ASSEMBLYREF: ("u2", "u2", "u2", "u2", "u4", "blob", "string", "string", "blob"),
}

# The key column of each table that must be sorted, compared as stored.
SORT_KEYS = {INTERFACEIMPL: 0, CONSTANT: 1, CUSTOMATTRIBUTE: 0, METHODSEMANTICS: 2, METHODIMPL: 0}

# Which tables are sorted, as the platform's own metadata declares it.
SORTED_MASK = 0x1600_3301_FA00

HEAP_BIT = {"string": 0x01, "guid": 0x02, "blob": 0x04}


def _heap_wide(size: int) -> bool:
    return size >= 0x10000


def serialize(rows: dict, heap_sizes: dict) -> bytes:
    """`rows` maps a table number to its rows (tuples of ints in schema order); `heap_sizes`
    maps "string", "guid" and "blob" to their heap's size in bytes."""
    counts = {t: len(r) for t, r in rows.items() if r}
    for table in counts:
        if table not in SCHEMA:
            raise ValueError(f"table {table:#x} is not one this writer knows")

    def width(column) -> int:
        if column in ("u1", "u2"):
            return 2
        if column == "u4":
            return 4
        if column in HEAP_BIT:
            return 4 if _heap_wide(heap_sizes[column]) else 2
        if isinstance(column, int):
            return 4 if counts.get(column, 0) >= 0x10000 else 2
        tables, bits = CODED[column]
        largest = max(counts.get(t, 0) for t in tables if t is not None)
        return 4 if largest >= 1 << (16 - bits) else 2

    heap_flags = 0
    for heap, bit in HEAP_BIT.items():
        if _heap_wide(heap_sizes[heap]):
            heap_flags |= bit
    valid = 0
    for table in counts:
        valid |= 1 << table

    out = bytearray(struct.pack("<IBBBBQQ", 0, 2, 0, heap_flags, 1, valid, SORTED_MASK))
    for table in sorted(counts):
        out += struct.pack("<I", counts[table])
    for table in sorted(counts):
        columns = SCHEMA[table]
        key = SORT_KEYS.get(table)
        if key is not None:
            keys = [row[key] for row in rows[table]]
            if keys != sorted(keys):
                raise ValueError(f"table {table:#x} is not sorted by its key")
        for row in rows[table]:
            if len(row) != len(columns):
                raise ValueError(f"table {table:#x}: row {row} does not have {len(columns)} columns")
            for column, value in zip(columns, row):
                out += value.to_bytes(width(column), "little")
    return bytes(out) + b"\0" * (-len(out) % 4)
