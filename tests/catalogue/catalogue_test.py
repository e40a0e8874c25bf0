#!/usr/bin/env python3
"""The command catalogue against what it stands beside: the tree's documents hold exactly the
parts it writes and its templates none, its operations are the statics members of the published
API, and its error names and argument names are the API's."""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "wire"))
sys.path.insert(0, os.path.join(ROOT, "metadata"))

import command_catalogue as catalogue  # noqa: E402
import published_api  # noqa: E402
import write_catalogue  # noqa: E402
from winmd.model import AsyncOperation  # noqa: E402

STATICS = published_api.SYSTEM_PROPERTIES.find("ISystemPropertiesHelperNativeStatics")


def read(name):
    with open(os.path.join(ROOT, name), encoding="utf-8", newline="") as f:
        return f.read()


class Documents(unittest.TestCase):
    def test_the_tree_keeps_documents_written_out_and_templates_empty(self):
        for name in write_catalogue.DOCUMENTS + write_catalogue.TEMPLATES:
            with self.subTest(name):
                text = read(name)
                self.assertIn("written from wire/command_catalogue.py: ", text)
                self.assertEqual(write_catalogue.as_kept(name, text), text,
                                 f"{name} is not as the tree keeps it; run: python3 wire/write_catalogue.py update")

    def test_a_template_is_written_whole_and_the_rest_kept(self):
        text = read("cli/completion.bash.in")
        written = write_catalogue.filled_in(text, "completion.bash.in")
        self.assertIn(" get-sleep-state ", written)
        self.assertEqual(write_catalogue.emptied(written, "completion.bash.in"), text)

    def test_a_stale_part_is_written_anew_and_the_rest_kept(self):
        text = read("docs/profile.md")
        stale = text.replace("| 21 | `GetSleepState` |", "| 23 | `GetSleepState` |").replace(
            "## Keys", "## The keys")
        self.assertNotEqual(stale, text)
        self.assertEqual(write_catalogue.filled_in(stale, "profile.md"), text.replace("## Keys", "## The keys"))

    def test_a_part_without_its_end_is_refused(self):
        text = read("service/sysprops-service.8.in").replace("end of manual-command-ids", "")
        with self.assertRaises(SystemExit):
            write_catalogue.filled_in(text, "sysprops-service.8.in")


class WithinTheCatalogue(unittest.TestCase):
    def test_what_commands_do_with_the_profile_names_its_keys(self):
        keys = {k.name for k in catalogue.PROFILE_KEYS}
        for command in catalogue.COMMANDS:
            with self.subTest(command.name):
                self.assertLessEqual(set(re.findall(r"`(\w+)`", command.profile)), keys)

    def test_the_commands_a_key_names_are_the_catalogue_s_by_id_and_operation(self):
        by_id = {c.id: c for c in catalogue.COMMANDS}
        for key in catalogue.PROFILE_KEYS:
            named = re.findall(r"(\d+) `(\w+)`", key.read_by)
            with self.subTest(key.name):
                self.assertTrue(named)
                for id, operation in named:
                    self.assertIn(int(id), by_id)
                    self.assertIn(operation, [op.member for op in by_id[int(id)].operations])


class AgainstThePublishedApi(unittest.TestCase):
    def test_every_blocking_member_of_the_statics_is_one_operation_with_its_twin(self):
        members = {m.name: m for m in STATICS.methods}
        blocking = sorted(name for name, m in members.items() if not isinstance(m.result.type, AsyncOperation))
        operations = [op.member for op in catalogue.operations()]
        self.assertEqual(sorted(operations), blocking)
        for op in catalogue.operations():
            with self.subTest(op.member):
                self.assertIn(op.member + "Async", members)
                self.assertEqual(len(op.parameters), len(members[op.member].params))

    def test_ids_commands_and_command_names_are_each_named_once(self):
        for what in (lambda c: c.id, lambda c: c.name, lambda c: c.phrase):
            values = [what(c) for c in catalogue.COMMANDS]
            self.assertEqual(len(values), len(set(values)))
        commands = [op.command for op in catalogue.operations()]
        self.assertEqual(len(commands), len(set(commands)))
        self.assertTrue({"status", "help"}.isdisjoint(commands))

    def test_result_codes_are_the_error_names_in_getter_order(self):
        self.assertEqual(tuple(r.name for r in catalogue.RESULT_CODES), published_api.ERROR_NAMES)
        self.assertEqual([r.code for r in catalogue.RESULT_CODES], [0] + [0x20000000 + n for n in range(1, 10)])

    def test_the_names_event_and_action_take_are_the_enumerations_in_value_order(self):
        for parameter, enum in ((catalogue.EVENT, "PackageCatalogEventNative"),
                                (catalogue.ACTION, "PackageCatalogEventActionNative")):
            with self.subTest(enum):
                members = sorted(published_api.SYSTEM_PROPERTIES.find(enum).members, key=lambda m: m[1])
                self.assertEqual([value for _, value in members], list(range(len(members))))
                self.assertEqual(parameter.words, tuple(name.lower() for name, _ in members))


if __name__ == "__main__":
    unittest.main()
