"""The metadata heaps: #Strings, #Blob and #GUID, each written once per distinct value."""
import struct


def compressed(value: int) -> bytes:
    """An unsigned length or count in the compressed form of signatures and blob heads."""
    if value < 0x80:
        return bytes([value])
    if value < 0x4000:
        return struct.pack(">H", value | 0x8000)
    if value < 0x20000000:
        return struct.pack(">I", value | 0xC0000000)
    raise ValueError(f"{value} does not fit a compressed integer")


def padded(data: bytes, alignment: int = 4) -> bytes:
    return data + b"\0" * (-len(data) % alignment)


class StringHeap:
    def __init__(self):
        self._data = bytearray(b"\0")
        self._index = {"": 0}

    def add(self, text: str) -> int:
        if text not in self._index:
            self._index[text] = len(self._data)
            self._data += text.encode("utf-8") + b"\0"
        return self._index[text]

    def bytes(self) -> bytes:
        return padded(bytes(self._data))


class BlobHeap:
    def __init__(self):
        self._data = bytearray(b"\0")
        self._index = {b"": 0}

    def add(self, blob: bytes) -> int:
        blob = bytes(blob)
        if blob not in self._index:
            self._index[blob] = len(self._data)
            self._data += compressed(len(blob)) + blob
        return self._index[blob]

    def bytes(self) -> bytes:
        return padded(bytes(self._data))


class GuidHeap:
    def __init__(self):
        self._entries = []

    def add(self, guid: bytes) -> int:
        """Indexes are 1-based."""
        self._entries.append(bytes(guid))
        return len(self._entries)

    def bytes(self) -> bytes:
        return b"".join(self._entries)
