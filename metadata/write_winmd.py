#!/usr/bin/env python3
"""Writes the .winmd file of every namespace that the published API describes:
    write_winmd.py OUTPUT_DIR"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from published_api import NAMESPACES  # noqa: E402
from winmd import winmd_bytes  # noqa: E402


def main(argv) -> int:
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for ns in NAMESPACES:
        path = os.path.join(argv[1], ns.file_name)
        data = winmd_bytes(ns)
        # Rewrite only what changed, so that what depends on the files rebuilds only then.
        if os.path.exists(path):
            with open(path, "rb") as existing:
                if existing.read() == data:
                    continue
        with open(path + ".tmp", "wb") as out:
            out.write(data)
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
