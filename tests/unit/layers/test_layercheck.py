#!/usr/bin/env python3
"""The layer check on small planted trees, and on the real one.

usage: test_layercheck.py SOURCE_ROOT TARGETS_FILE
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = TARGETS = ""


def check(root, targets=None):
    """The checker's exit code and what it said, with the project's layers."""
    args = [sys.executable, os.path.join(ROOT, "cmake", "layercheck.py"), root,
            os.path.join(ROOT, "cmake", "layers.txt")]
    if targets:
        args.append(targets)
    run = subprocess.run(args, capture_output=True, text=True, check=False)
    return run.returncode, run.stderr


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


# The monitor core, the ui vocabulary above it and settings between them.
TREE = {
    "monitor/core/featureaccess.h": "#pragma once\n",
    "monitor/core/featureaccess.cpp": '#include "monitor/core/featureaccess.h"\n',
    "settings/csettingreg.cpp": '#include <QString>\n#include "monitor/core/featureaccess.h"\n',
    "windows/vocab/stringtable.h": "#pragma once\n",
    "windows/vocab/stringtable.cpp":
        '#include "windows/vocab/stringtable.h"\n#include "monitor/core/featureaccess.h"\n'
        '#include "libpanelctl/panelctl.h"\n#include "platform/hive.h"\n',
    "libpanelctl/include/libpanelctl/panelctl.h": "#pragma once\n",
    "platform/hive/include/platform/hive.h": "#pragma once\n",
}


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def test_includes_downward_pass(self):
        plant(self.root, TREE)
        self.assertEqual(check(self.root), (0, ""))

    def test_an_upward_include_fails_naming_file_include_and_both_layers(self):
        cases = [
            ("monitor/core/featureaccess.cpp", "stringtable.h", "windows/vocab/stringtable.h",
             "monitor core", "ui vocabulary"),
            ("settings/csettingreg.cpp", "../windows/vocab/stringtable.h",
             "windows/vocab/stringtable.h", "settings", "ui vocabulary"),
            ("monitor/core/featureaccess.h", "stringtable.h", "windows/vocab/stringtable.h",
             "monitor core", "ui vocabulary"),
        ]
        for rel, include, header, low, high in cases:
            with self.subTest(rel=rel, include=include):
                with tempfile.TemporaryDirectory() as root:
                    plant(root, TREE)
                    plant(root, {rel: TREE[rel] + f'#include "{include}"\n'})
                    code, said = check(root)
                    self.assertEqual(code, 1, said)
                    self.assertEqual(len(said.splitlines()), 1, said)
                    self.assertIn(f'{rel} includes "{include}" ({header})', said)
                    self.assertIn(f'layer "{low}" may not use layer "{high}"', said)

    def test_an_include_that_does_not_name_its_floor_fails(self):
        cases = [
            ("windows/vocab/stringtable.cpp", "featureaccess.h", "monitor/core/featureaccess.h"),
            ("monitor/core/featureaccess.cpp", "featureaccess.h", "monitor/core/featureaccess.h"),
            ("settings/csettingreg.cpp", "../monitor/core/featureaccess.h",
             "monitor/core/featureaccess.h"),
            ("settings/csettingreg.cpp", "panelctl.h", "libpanelctl/panelctl.h"),
            ("settings/csettingreg.cpp", "libpanelctl/include/libpanelctl/panelctl.h",
             "libpanelctl/panelctl.h"),
        ]
        for rel, include, proper in cases:
            with self.subTest(rel=rel, include=include):
                with tempfile.TemporaryDirectory() as root:
                    plant(root, TREE)
                    plant(root, {rel: TREE[rel] + f'#include "{include}"\n'})
                    code, said = check(root)
                    self.assertEqual(code, 1, said)
                    self.assertEqual(said.strip(),
                                     f'layer check: {rel} includes "{include}": name it "{proper}"')

    def test_a_file_in_a_folder_without_a_layer_fails(self):
        plant(self.root, TREE)
        plant(self.root, {"monitor/stray.cpp": '#include "featureaccess.h"\n'})
        code, said = check(self.root)
        self.assertEqual(code, 1, said)
        self.assertIn("monitor/stray.cpp belongs to no layer", said)

    def test_an_upward_link_fails_naming_both_targets_and_layers(self):
        plant(self.root, TREE)
        targets = os.path.join(self.root, "targets.txt")
        r = self.root
        lines = [
            f"hueweave_monitor\t{r}/monitor/core\tlibpanelctl\n",
            f"hueweave_settings\t{r}/settings\thueweave_monitor;$<LINK_ONLY:hueweave_vocab>\n",
            f"hueweave_vocab\t{r}/windows/vocab\tQt6::Widgets;hueweave_monitor\n",
            f"test_settings\t{r}/tests/unit/settings\thueweave_vocab\n",
        ]
        with open(targets, "w", encoding="utf-8") as f:
            f.writelines(lines)
        code, said = check(self.root, targets)
        self.assertEqual(code, 1, said)
        self.assertEqual(len(said.splitlines()), 1, said)
        self.assertIn("target hueweave_settings (settings) links hueweave_vocab (windows/vocab)",
                      said)
        self.assertIn('layer "settings" may not use layer "ui vocabulary"', said)

    def test_the_real_tree_keeps_its_layers(self):
        self.assertEqual(check(ROOT, TARGETS), (0, ""))


if __name__ == "__main__":
    ROOT, TARGETS = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
