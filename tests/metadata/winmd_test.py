#!/usr/bin/env python3
"""The .winmd files that the build wrote, read back by Mono's tools, against the description;
a table of broken files that the check must refuse, each for its own reason; the writer's
determinism and the parameterized IIDs that the header checks rely on.
    winmd_test.py WINMD_DIR"""
import dataclasses
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "metadata"))
sys.path.insert(0, HERE)

import published_api  # noqa: E402
import reader_check  # noqa: E402
from winmd import iids, winmd_bytes  # noqa: E402
from winmd.model import AsyncOperation  # noqa: E402

WINMD_DIR = None
WRITER = os.path.join(HERE, "..", "..", "metadata", "write_winmd.py")
SDK = published_api.SYSTEM_PROPERTIES
RPC = published_api.RPC_CLIENT


def setUpModule():
    global REFERENCE
    REFERENCE = tempfile.mkdtemp(prefix="winmd-reference-")
    reader_check.build_reference(REFERENCE)


def tearDownModule():
    shutil.rmtree(REFERENCE)


# -- where things are in a file, for the broken copies -----------------------------------------
def streams(data: bytes) -> dict:
    """Stream name → (file offset, size), from the CLI header's metadata pointer."""
    section_rva, section_offset = 0x1000, 0x200
    metadata_rva, = struct.unpack_from("<I", data, section_offset + 8)
    root = metadata_rva - section_rva + section_offset
    version_length, = struct.unpack_from("<I", data, root + 12)
    at = root + 16 + version_length + 2
    count, = struct.unpack_from("<H", data, at)
    at += 2
    found = {}
    for _ in range(count):
        offset, size = struct.unpack_from("<II", data, at)
        end = data.index(b"\0", at + 8)
        name = data[at + 8:end].decode()
        found[name] = (root + offset, size)
        at = (end + 4) & ~3
    return found


def in_stream(data: bytearray, stream: str, old: bytes, new: bytes) -> bytearray:
    assert len(old) == len(new)
    offset, size = streams(data)[stream]
    at = data.find(old, offset, offset + size)
    assert at >= 0, f"{old!r} not in {stream}"
    data[at:at + len(old)] = new
    return data


ROW_SIZE = {0x00: 10, 0x01: 6, 0x02: 14, 0x04: 6, 0x06: 14, 0x08: 6, 0x09: 4, 0x0A: 6, 0x0B: 6, 0x0C: 6,
            0x15: 4, 0x17: 6, 0x18: 6, 0x19: 6, 0x20: 22, 0x23: 20}


def table(data: bytes, number: int):
    """(file offset, row count) of a table of the `#~` stream, every index 2 bytes wide."""
    offset, _ = streams(data)["#~"]
    valid, = struct.unpack_from("<Q", data, offset + 8)
    present = [t for t in range(64) if valid >> t & 1]
    counts = dict(zip(present, struct.unpack_from(f"<{len(present)}I", data, offset + 24)))
    at = offset + 24 + 4 * len(present)
    for t in present:
        if t == number:
            return at, counts[t]
        at += ROW_SIZE[t] * counts[t]
    raise KeyError(number)


def typedef_flags(name: str, flags: int):
    def patch(data):
        strings, size = streams(data)["#Strings"]
        index = data.find(b"\0" + name.encode() + b"\0", strings, strings + size) + 1 - strings
        at, rows = table(data, 0x02)
        for row in range(rows):
            if struct.unpack_from("<H", data, at + row * 14 + 4)[0] == index:
                struct.pack_into("<I", data, at + row * 14, flags)
                return data
        raise AssertionError(f"no type {name}")
    return patch


def swap_rows(number: int, first: int, second: int):
    def patch(data):
        at, _ = table(data, number)
        size = ROW_SIZE[number]
        a, b = at + first * size, at + second * size
        data[a:a + size], data[b:b + size] = data[b:b + size], data[a:a + size]
        return data
    return patch


def replace(stream: str, old: bytes, new: bytes):
    return lambda data: in_stream(data, stream, old, new)


def guid_bytes(iid: str) -> bytes:
    return uuid.UUID(iid).bytes_le


def described(change):
    """A file that the writer writes from a changed description."""
    return ("description", change)


def with_type(ns, name, **changes):
    return dataclasses.replace(ns, types=tuple(
        dataclasses.replace(t, **changes) if t.name == name else t for t in ns.types))


def swapped_statics(ns):
    statics = ns.find("ISystemPropertiesHelperNativeStatics")
    methods = list(statics.methods)
    methods[6], methods[7] = methods[7], methods[6]
    return with_type(ns, statics.name, methods=tuple(methods))


def sleep_state_as_int32(ns):
    statics = ns.find("ISystemPropertiesHelperNativeStatics")
    methods = tuple(dataclasses.replace(m, result=dataclasses.replace(m.result, type="Int32"))
                    if m.name == "GetSleepState" else m for m in statics.methods)
    return with_type(ns, statics.name, methods=methods)


GET_SUBSCRIPTIONS = SDK.full("GetSubscriptionsResponseEx").encode()

# name, namespace, how the broken file comes about, what the check must say
BROKEN = [
    ("a type's name differs", SDK,
     replace("#Strings", b"\0IGetSubscriptionsResponseEx\0", b"\0IGetSubscriptionsResponseEy\0"),
     "types: not in the file: ('Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.IGetSubscriptionsResponseEx'"),
    ("an enumeration without the Windows Runtime flag", SDK, typedef_flags("WindowsLockdownModeNative", 0x0101),
     "WindowsLockdownModeNative: no Windows Runtime flag"),
    ("an interface without the Windows Runtime flag", RPC, typedef_flags("IRpcClientStatics", 0x00A0),
     "IRpcClientStatics: no Windows Runtime flag"),
    ("two interfaces with one GUID", SDK,
     replace("#Blob", guid_bytes("1C7F9A24-E6B3-5F41-8D02-9B5C3E7A4F18"),
             guid_bytes("A4D83E5B-72C1-5B96-B3E7-0F2A6C9D1E84")),
     "duplicate GUID"),
    ("an IID that differs from the header's", RPC,
     replace("#Blob", guid_bytes("3D7A0E62-C54B-5F19-A8D6-41E2B97C0F53"),
             guid_bytes("3D7A0E62-C54B-5F19-A8D6-41E2B97C0F54")),
     "attributes: not in the file: ('ZVRpcClient_Native.IRpcClientStatics', 'Windows.Foundation.Metadata.GuidAttribute'"),
    ("exclusive to a class that the file lacks", SDK,
     replace("#Blob", GET_SUBSCRIPTIONS + b"\0", GET_SUBSCRIPTIONS[:-1] + b"z\0"),
     "ExclusiveTo names no class of the file"),
    ("a class of statics made instantiable, without a default interface", RPC, typedef_flags("RpcClient", 0x4101),
     "RpcClient: a runtime class with 0 default interfaces"),
    ("members out of slot order", SDK, described(swapped_statics),
     "methods of Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.ISystemPropertiesHelperNativeStatics: in another order"),
    ("a result of another type", SDK, described(sleep_state_as_int32),
     "not in the file: ('Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.ISystemPropertiesHelperNativeStatics', 'GetSleepState', False, 'unsigned int32'"),
    ("a parameter's name differs", SDK, replace("#Strings", b"\0keyName\0", b"\0keyNamf\0"),
     "'SetKey', False, 'bool', [('in', 'string', 'keyName')]"),
    ("an enumeration's value differs", SDK,
     described(lambda ns: with_type(ns, "RegistrationStateNative", members=(
         ("NotRegistered", 0), ("Registering", 1), ("Registered", 2), ("Deregistered", 3), ("Unknown", 98)))),
     "fields: not in the file: ('Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.RegistrationStateNative', 'public static literal valuetype Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.RegistrationStateNative Unknown = int32(0x00000063)')"),
    ("an attribute of a type that the platform does not define", SDK,
     replace("#Strings", b"\0ThreadingAttribute\0", b"\0ThreadingAttributf\0"),
     "[Windows]Windows.Foundation.Metadata.ThreadingAttributf names no type of the platform's reference metadata"),
    ("types without a version", SDK, replace("#Strings", b"\0VersionAttribute\0", b"\0VersionAttributf\0"),
     "WindowsLockdownModeNative: no version"),
    ("an interface without a GUID", RPC, replace("#Strings", b"\0GuidAttribute\0", b"\0GuidAttributf\0"),
     "IRpcClientStatics: an interface without a GUID"),
    ("statics that the file lacks", RPC, replace("#Blob", b"IRpcClientStatics\x01", b"IRpcClientStaticz\x01"),
     "RpcClient: Static names no interface of the file"),
    ("types outside the file's namespace", RPC, replace("#Strings", b"\0ZVRpcClient_Native\0", b"\0ZVRpcClient_Nativf\0"),
     "ZVRpcClient_Nativf.RpcClient: not in the file's namespace ZVRpcClient_Native"),
    ("a reference to another assembly than the platform's", RPC, replace("#Strings", b"\0Windows\0", b"\0Windowz\0"),
     "[Windowz]"),
    ("not a Windows Runtime metadata version", RPC,
     lambda data: _version_string(data, b"v4.0.30319"),
     "metadata version string 'v4.0.30319' is not a Windows Runtime one"),
    ("custom attributes out of order", SDK, swap_rows(0x0C, 0, 1), "custom attributes are not sorted by their parent"),
    ("a stream of a name the platform refuses", RPC, lambda data: _rename_stream(data, b"#US\0", b"#UX\0"),
     "streams"),
    ("a cut-off file", SDK, lambda data: data[:len(data) // 2], "the reader failed"),
]


def _version_string(data, text):
    root = 0x200 + struct.unpack_from("<I", data, 0x200 + 8)[0] - 0x1000
    length, = struct.unpack_from("<I", data, root + 12)
    data[root + 16:root + 16 + length] = text.ljust(length, b"\0")
    return data


def _rename_stream(data, old, new):
    at = data.find(old, 0x200)  # in the stream headers, before any heap
    data[at:at + len(old)] = new
    return data


class BuiltFiles(unittest.TestCase):
    def test_read_back_as_described(self):
        for ns in published_api.NAMESPACES:
            with self.subTest(ns.file_name):
                problems = reader_check.check(os.path.join(WINMD_DIR, ns.file_name), ns, REFERENCE)
                self.assertEqual(problems, [])

    def test_are_what_the_description_gives_every_time(self):
        # Two runs of the writer in processes of their own, with different string hashing.
        runs = []
        with tempfile.TemporaryDirectory() as work:
            for seed in ("1", "2"):
                folder = os.path.join(work, seed)
                subprocess.run([sys.executable, "-B", WRITER, folder], check=True, timeout=60,
                               env=dict(os.environ, PYTHONHASHSEED=seed))
                runs.append({ns.file_name: open(os.path.join(folder, ns.file_name), "rb").read()
                             for ns in published_api.NAMESPACES})
        for ns in published_api.NAMESPACES:
            with self.subTest(ns.file_name), open(os.path.join(WINMD_DIR, ns.file_name), "rb") as built:
                self.assertEqual(runs[0][ns.file_name], runs[1][ns.file_name])
                self.assertEqual(built.read(), runs[0][ns.file_name])


class BrokenFiles(unittest.TestCase):
    def test_each_is_refused_for_its_reason(self):
        work = tempfile.mkdtemp(prefix="winmd-broken-")
        try:
            for name, ns, make, reason in BROKEN:
                with self.subTest(name):
                    if isinstance(make, tuple):
                        data = winmd_bytes(make[1](ns))
                    else:
                        data = bytes(make(bytearray(winmd_bytes(ns))))
                    path = os.path.join(work, ns.file_name)
                    with open(path, "wb") as out:
                        out.write(data)
                    problems = reader_check.check(path, ns, REFERENCE)
                    self.assertTrue(any(reason in p for p in problems), f"{reason!r} not among {problems}")
        finally:
            shutil.rmtree(work)


class ParameterizedIids(unittest.TestCase):
    # The values the platform publishes, and those computed for the component's own types.
    OPERATIONS = {
        "Boolean": "cdb5efb3-5788-509d-9be1-71ccb8a3362a",
        "Int32": "968b9665-06ed-5774-8f53-8edeabd5f7b5",
        "UInt32": "ef60385f-be78-584b-aaef-7829ada2b0de",
        "String": "3e1fe603-f897-5263-b328-0806426b8a79",
        "GetSubscriptionsResponseEx": "8ceee627-1bd8-55b0-ad7a-a29524d4c5f2",
        "NavroStartingPointNative": "dab9616e-111b-56ec-968a-d00432da5678",
        "RegistrationStateNative": "89e6cd8c-2550-5e5e-8af9-db37c8223ec8",
        "WindowsLockdownModeNative": "19341af9-3682-5b20-8980-e5648258373b",
    }

    def test_async_operations_have_the_published_iids(self):
        for result, expected in self.OPERATIONS.items():
            with self.subTest(result):
                self.assertEqual(str(iids.iid(SDK, AsyncOperation(result))), expected)

    def test_the_rule_gives_the_completion_handlers_too(self):
        handler = "{fcdcf02c-e5d8-4478-915a-4d90b74b83a5}"
        for argument, expected in (("b1", "c1d3d1a2-ae17-5a5f-b5a2-bdcc8844889a"),
                                   ("string", "b79a741f-7fb5-50ae-9e99-911201ec3d41")):
            with self.subTest(argument):
                self.assertEqual(str(iids.iid_of_signature(f"pinterface({handler};{argument})")), expected)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    WINMD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
