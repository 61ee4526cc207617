#!/usr/bin/env python3
# The Windows player's README in the zip reads as laid out in Notepad: a sentence that runs on
# from an indented line (the body under a heading, a path set off from its sentence) stays
# indented, never going on at the margin; and it names the folder of the player's own that the
# program writes into, %LOCALAPPDATA%\yplconfig, beside the VirtualStore.
# Usage: zip_readme_test.py yplconfig-windows-x64.zip
import sys
import zipfile


def blocks(lines):
    block = []
    for line in lines + [""]:
        if line.strip():
            block.append(line)
        elif block:
            yield block
            block = []


def main(path):
    with zipfile.ZipFile(path) as archive:
        text = archive.read("yplconfig/README.txt").decode("utf-8-sig")
    problems = []
    for block in blocks(text.split("\r\n")):
        for before, line in zip(block, block[1:]):
            if before.startswith(" ") and not line.startswith(" ") and not before.endswith("。"):
                problems.append("a sentence goes on at the margin: " + line)
    for named in ["%LOCALAPPDATA%\\VirtualStore", "%LOCALAPPDATA%\\yplconfig"]:
        if named not in text:
            problems.append("does not name " + named)
    for problem in problems:
        print("README.txt: " + problem)
    return 1 if problems else 0


sys.exit(main(sys.argv[1]))
