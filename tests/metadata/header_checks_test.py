#!/usr/bin/env python3
"""The compile-time checks of the headers can fail: the checks written from a description that
differs from the headers in one point each must not compile, and must say why.
    header_checks_test.py COMPILER [COMPILER OPTIONS...]"""
import concurrent.futures
import dataclasses
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "metadata"))
sys.path.insert(0, HERE)

import published_api  # noqa: E402
import write_header_checks  # noqa: E402
from winmd.model import Param  # noqa: E402

COMPILER = []
SDK, RPC = published_api.SYSTEM_PROPERTIES, published_api.RPC_CLIENT


def with_type(ns, name, **changes):
    return dataclasses.replace(ns, types=tuple(
        dataclasses.replace(t, **changes) if t.name == name else t for t in ns.types))


def with_method(ns, interface, method, **changes):
    methods = tuple(dataclasses.replace(m, **changes) if m.name == method else m
                    for m in ns.find(interface).methods)
    return with_type(ns, interface, methods=methods)


def without_method(ns, interface, method):
    return with_type(ns, interface, methods=tuple(m for m in ns.find(interface).methods if m.name != method))


STATICS = "ISystemPropertiesHelperNativeStatics"
# what differs from the headers, the description that says it, the message the compiler must give
DIFFERENCES = [
    ("an interface's IID", (with_type(RPC, "IRpcClientStatics", iid="3D7A0E62-C54B-5F19-A8D6-41E2B97C0F54"), SDK),
     "IRpcClientStatics: IID"),
    ("a result's type", (with_method(SDK, STATICS, "GetSleepState", result=Param("result", "Int32")), RPC),
     "ISystemPropertiesHelperNativeStatics::GetSleepState: parameter and result types"),
    ("a parameter's type", (with_method(SDK, STATICS, "SetLaunched", params=(Param("launched", "Int32"),)), RPC),
     "ISystemPropertiesHelperNativeStatics::SetLaunched: parameter and result types"),
    ("a member the header lacks", (with_method(SDK, "IGetSubscriptionsResponseEx", "put_Value2", name="put_Value3"), RPC),
     "put_Value3"),
    ("a member the description lacks", (without_method(SDK, "ISystemPropertiesServiceNativeErrorsExStatics",
                                                       "get_InternalError"), RPC),
     "ISystemPropertiesServiceNativeErrorsExStatics: no member beyond the description's"),
    ("an enumerator's value", (with_type(SDK, "WindowsLockdownModeNative", members=(
        ("Disabled", 0), ("Enabled", 1), ("Unknown", 2), ("Pending", 4))), RPC),
     "WindowsLockdownModeNative.Pending"),
    ("the default interface of an operation's result class",
     (with_type(SDK, "GetSubscriptionsResponseEx", default_interface="ISystemPropertiesHelperNative"), RPC),
     "IAsyncOperation<GetSubscriptionsResponseEx>: IID"),
]


def write_checks(namespaces, folder):
    """The checks of `namespaces` in `folder`, and the command that compiles them."""
    write_header_checks.NAMESPACES = namespaces
    lines = []
    write_header_checks.write(lines)
    with open(os.path.join(folder, "published_api_checks.h"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    source = os.path.join(folder, "checks.cpp")
    with open(source, "w", encoding="utf-8") as out:
        out.write('#include "published_api_checks.h"\n')
    return COMPILER + ["-fsyntax-only", "-I" + folder, source]


def run(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


class HeaderChecks(unittest.TestCase):
    def test_the_description_itself_compiles(self):
        with tempfile.TemporaryDirectory() as folder:
            done = run(write_checks(published_api.NAMESPACES, folder))
            self.assertEqual(done.returncode, 0, done.stderr)

    def test_each_difference_fails_with_its_message(self):
        with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            compiles = []
            for i, (_, namespaces, _) in enumerate(DIFFERENCES):
                os.mkdir(os.path.join(work, str(i)))
                compiles.append(pool.submit(run, write_checks(namespaces, os.path.join(work, str(i)))))
            for (name, _, message), done in zip(DIFFERENCES, compiles):
                with self.subTest(name):
                    self.assertNotEqual(done.result().returncode, 0)
                    self.assertIn(message, done.result().stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    COMPILER = sys.argv[1:]
    del sys.argv[1:]
    unittest.main(verbosity=2)
