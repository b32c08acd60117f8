"""scripts/check-layering on a planted tree: every way of reaching up a layer
is caught, by include or by link edge, and what is allowed passes."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "check-layering")


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as file:
        file.write(text)


def planted_tree(root, extra_files, platform_links=""):
    write(root, "CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(planted CXX)\n"
          "add_subdirectory(src/browser)\nadd_subdirectory(src/platform)\nadd_subdirectory(src/capture)\n")
    write(root, "src/browser/CMakeLists.txt", "add_library(browser_lib STATIC Browser.cpp)\n")
    write(root, "src/browser/Browser.h", "#pragma once\n")
    write(root, "src/browser/Browser.cpp", '#include "browser/Browser.h"\n#include "capture/Capture.h"\n')
    write(root, "src/platform/CMakeLists.txt", "add_library(platform_lib STATIC Platform.cpp)\n" + platform_links)
    write(root, "src/platform/Platform.h", "#pragma once\n")
    write(root, "src/platform/Platform.cpp", '#include "Platform.h"\n#include <vector>\n')
    write(root, "src/capture/CMakeLists.txt", "add_library(capture_lib STATIC Capture.cpp)\n"
          "target_link_libraries(capture_lib PRIVATE platform_lib)\n")
    write(root, "src/capture/Capture.h", "#pragma once\n")
    write(root, "src/capture/Capture.cpp", '#include "Capture.h"\n#include "platform/Platform.h"\n'
          '#include <platform/Platform.h>\n#include "../platform/Platform.h"\n')
    for path, text in extra_files.items():
        write(root, path, text)


def run_check(root, link_edges):
    arguments = [sys.executable, CHECK, "--root", root] + ([] if link_edges else ["--no-link-edges"])
    return subprocess.run(arguments, capture_output=True, text=True)


class CheckLayering(unittest.TestCase):
    def test_allowed_uses_pass(self):
        with tempfile.TemporaryDirectory() as root:
            planted_tree(root, {})
            result = run_check(root, link_edges=True)
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_every_planted_upward_include_is_caught(self):
        cases = {
            "relative path": ("src/capture/Up1.cpp", '#include "../browser/Browser.h"\n'),
            "angle brackets": ("src/capture/Up2.cpp", "#include <browser/Browser.h>\n"),
            "through a lower module": ("src/capture/Up3.cpp", '#include "platform/../browser/Browser.h"\n'),
            "spaced directive": ("src/capture/Up4.cpp", '  #  include "browser/Browser.h"\n'),
            "folder without a build file": ("src/capture/sub/Up5.cpp", '#include "browser/Browser.h"\n'),
            "module missing from the order": ("src/newmodule/New.cpp", '#include "platform/Platform.h"\n'),
        }
        for name, (path, text) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                planted_tree(root, {path: text})
                result = run_check(root, link_edges=False)
                self.assertEqual(result.returncode, 1, name)
                self.assertIn(os.path.dirname(path).split("/")[1], result.stderr)
                self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)

    def test_an_upward_link_edge_is_caught(self):
        with tempfile.TemporaryDirectory() as root:
            planted_tree(root, {}, "target_link_libraries(platform_lib PRIVATE browser_lib)\n")
            self.assertEqual(run_check(root, link_edges=False).returncode, 0)
            result = run_check(root, link_edges=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("platform_lib (platform) depends on browser_lib from browser", result.stderr)


if __name__ == "__main__":
    unittest.main()
