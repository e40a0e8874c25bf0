#!/usr/bin/env python3
"""What the compiler cannot see of the ABI headers, read from their text against the
description: every parameter's name, the result parameter's name, and every enumerator (an
extra one included)."""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "metadata"))

import published_api  # noqa: E402
from winmd.model import Enum, Interface  # noqa: E402

HEADERS = {
    "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK":
        "SystemPropertiesNativeSDK/include/Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h",
    "ZVRpcClient_Native": "rpcclient/include/ZVRpcClient_Native.h",
}


def declarations(text: str):
    """Interface → [(member, [parameter names, the result's last])]; enum → [(name, value)]."""
    text = re.sub(r"//[^\n]*", "", text)
    interfaces, enums = {}, {}
    for m in re.finditer(r"struct (\w+) : IInspectable \{(.*?)\n\};", text, re.S):
        members = []
        for d in re.finditer(r"virtual HRESULT STDMETHODCALLTYPE\s+(\w+)\((.*?)\) = 0;", m.group(2), re.S):
            params = [p.strip() for p in d.group(2).split(",") if p.strip()]
            members.append((d.group(1), [re.split(r"[\s*]+", p)[-1] for p in params]))
        interfaces[m.group(1)] = members
    for m in re.finditer(r"enum (\w+) : INT32 \{(.*?)\};", text, re.S):
        enums[m.group(1)] = [(name, int(value)) for name, value in
                             re.findall(r"(\w+) = (-?\d+),", m.group(2))]
    return interfaces, enums


class HeaderText(unittest.TestCase):
    def test_names_and_enumerators_agree_with_the_description(self):
        for ns in published_api.NAMESPACES:
            with open(os.path.join(ROOT, HEADERS[ns.name]), encoding="utf-8") as header:
                interfaces, enums = declarations(header.read())
            for t in ns.of_kind(Interface):
                with self.subTest(t.name):
                    expected = [(m.name, [p.name for p in m.params] + ([m.result.name] if m.result else []))
                                for m in t.methods]
                    self.assertEqual(interfaces.get(t.name), expected)
            for t in ns.of_kind(Enum):
                with self.subTest(t.name):
                    self.assertEqual(enums.get(t.name), [(f"{t.name}_{name}", value) for name, value in t.members])
            described = {t.name for t in ns.of_kind(Interface)} | {t.name for t in ns.of_kind(Enum)}
            self.assertEqual(set(interfaces) | set(enums), described, "every interface and enum of the header")


if __name__ == "__main__":
    unittest.main(verbosity=2)
