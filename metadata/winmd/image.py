"""The file around the metadata: a PE32 image with one section that holds the CLI header and
the metadata, as the platform's tools write a .winmd."""
import struct

from .heaps import padded

VERSION_STRING = b"WindowsRuntime 1.4"
SECTION_RVA, HEADERS_SIZE = 0x1000, 0x200
SECTION_ALIGNMENT, FILE_ALIGNMENT = 0x1000, 0x200
CLI_HEADER_SIZE = 72
PE_OFFSET = 0x40


def _align(value: int, alignment: int) -> int:
    return (value + alignment - 1) // alignment * alignment


def metadata_root(streams) -> bytes:
    """`streams` are (name, data) in file order; each is padded to 4 bytes already."""
    version = padded(VERSION_STRING + b"\0")
    head = struct.pack("<IHHII", 0x424A5342, 1, 1, 0, len(version)) + version + struct.pack("<HH", 0, len(streams))
    headers_size = sum(8 + len(padded(name.encode() + b"\0")) for name, _ in streams)
    offset = len(head) + headers_size
    headers, bodies = b"", b""
    for name, data in streams:
        assert len(data) % 4 == 0
        headers += struct.pack("<II", offset, len(data)) + padded(name.encode() + b"\0")
        bodies += data
        offset += len(data)
    return head + headers + bodies


def pe_image(metadata: bytes) -> bytes:
    metadata_rva = SECTION_RVA + CLI_HEADER_SIZE
    cli_header = struct.pack("<IHHIIII", CLI_HEADER_SIZE, 2, 5, metadata_rva, len(metadata), 0x1, 0) + b"\0" * 48
    assert len(cli_header) == CLI_HEADER_SIZE
    section = cli_header + metadata
    virtual_size = len(section)
    raw_size = _align(virtual_size, FILE_ALIGNMENT)
    image_size = SECTION_RVA + _align(virtual_size, SECTION_ALIGNMENT)

    dos = bytearray(PE_OFFSET)
    dos[0:2] = b"MZ"
    struct.pack_into("<HHHHHHHHH", dos, 2, 0x90, 3, 0, 4, 0, 0xFFFF, 0, 0xB8, 0)
    struct.pack_into("<H", dos, 0x18, 0x40)
    struct.pack_into("<I", dos, 0x3C, PE_OFFSET)

    coff = struct.pack("<HHIIIHH", 0x014C, 1, 0, 0, 0, 0xE0, 0x2102)
    optional = struct.pack(
        "<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII",
        0x010B, 8, 0,              # PE32, linker version
        raw_size, 0, 0,            # code, initialized and uninitialized data
        0, SECTION_RVA, 0,         # no entry point; base of code and of data
        0x400000, SECTION_ALIGNMENT, FILE_ALIGNMENT,
        4, 0, 0, 0, 4, 0,          # operating system, image and subsystem versions
        0, image_size, HEADERS_SIZE, 0,
        3, 0x8540,                 # console subsystem; no SEH, dynamic base, NX, terminal server aware
        0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    directories = bytearray(16 * 8)
    struct.pack_into("<II", directories, 14 * 8, SECTION_RVA, CLI_HEADER_SIZE)
    optional += bytes(directories)
    assert len(optional) == 0xE0
    section_header = struct.pack("<8sIIIIIIHHI", b".text", virtual_size, SECTION_RVA, raw_size, HEADERS_SIZE,
                                 0, 0, 0, 0, 0x60000020)
    headers = bytes(dos) + b"PE\0\0" + coff + optional + section_header
    assert len(headers) <= HEADERS_SIZE
    return headers + b"\0" * (HEADERS_SIZE - len(headers)) + section + b"\0" * (raw_size - virtual_size)
