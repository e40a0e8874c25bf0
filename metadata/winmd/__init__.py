"""A writer of Windows Runtime metadata (.winmd) from an API description, with nothing but
Python's standard library, so that the same description always gives the same bytes."""
from .emit import metadata_tables
from .image import metadata_root, pe_image
from .model import Namespace


def winmd_bytes(ns: Namespace) -> bytes:
    tables, strings, guids, blobs = metadata_tables(ns)
    user_strings = b"\0\0\0\0"  # no user strings: only the empty entry
    return pe_image(metadata_root(
        (("#~", tables), ("#Strings", strings), ("#US", user_strings), ("#GUID", guids), ("#Blob", blobs))))
