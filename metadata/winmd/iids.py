"""Identifiers of parameterized interfaces, by the platform's rule: a version 5 UUID, SHA-1
over the 16 bytes of the Windows Runtime's namespace followed by the UTF-8 signature text."""
import hashlib
import uuid

from .model import FUNDAMENTAL, AsyncOperation, Enum, Interface, Namespace, RuntimeClass

PINTERFACE_NAMESPACE = uuid.UUID("11f47ad5-7b73-42c0-abae-878b1e16adee")
IASYNC_OPERATION = uuid.UUID("9fc2b0bb-e446-44e2-aa61-9cab8f636af2")

_FUNDAMENTAL_SIGNATURES = {"Boolean": "b1", "Int32": "i4", "UInt32": "u4", "String": "string"}


def guid_text(guid: uuid.UUID) -> str:
    return "{" + str(guid) + "}"


def signature(ns: Namespace, type_) -> str:
    if isinstance(type_, AsyncOperation):
        return f"pinterface({guid_text(IASYNC_OPERATION)};{signature(ns, type_.result)})"
    if type_ in FUNDAMENTAL:
        return _FUNDAMENTAL_SIGNATURES[type_]
    t = ns.find(type_)
    if isinstance(t, Enum):
        return f"enum({ns.full(t.name)};i4)"
    if isinstance(t, Interface):
        return guid_text(uuid.UUID(t.iid))
    if isinstance(t, RuntimeClass):
        default = ns.find(t.default_interface)
        return f"rc({ns.full(t.name)};{guid_text(uuid.UUID(default.iid))})"
    raise ValueError(f"no signature for {type_}")


def iid_of_signature(text: str) -> uuid.UUID:
    digest = bytearray(hashlib.sha1(PINTERFACE_NAMESPACE.bytes + text.encode("utf-8")).digest()[:16])
    digest[6] = digest[6] & 0x0F | 0x50
    digest[8] = digest[8] & 0x3F | 0x80
    return uuid.UUID(bytes=bytes(digest))


def iid(ns: Namespace, type_) -> uuid.UUID:
    """The IID of an interface of the namespace, or of an instance such as AsyncOperation(T)."""
    if isinstance(type_, AsyncOperation):
        return iid_of_signature(signature(ns, type_))
    return uuid.UUID(ns.find(type_).iid)
