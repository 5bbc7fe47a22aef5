#!/usr/bin/env python3
"""Checks a machine-readable Debian copyright file (copyright-format 1.0) as lintian does not for
a binary package: the header, the fields of every paragraph, a text for every licence named, no
licence text that nothing uses, every Files pattern naming a file of the source tree or a bundled
file found in one of the given folders, and the program's own licence agreeing with its AppStream
metadata. Prints each problem and ends with 1 when there is one.

Usage: check_copyright.py <copyright> <source tree> <metainfo> [<folder of bundled files>...]
"""

import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def read_paragraphs(text):
    """The paragraphs as lists of (field, first line, continuation lines)."""
    paragraphs = []
    current = []
    for line in text.splitlines():
        if not line.strip():
            if current:
                paragraphs.append(current)
            current = []
        elif line[0] in " \t":
            if not current:
                raise ValueError(f"continuation line without a field: {line!r}")
            current[-1][2].append(line.strip())
        else:
            field, colon, value = line.partition(":")
            if not colon:
                raise ValueError(f"line is no field: {line!r}")
            current.append((field, value.strip(), []))
    if current:
        paragraphs.append(current)
    return [{field: (first, rest) for field, first, rest in paragraph} for paragraph in paragraphs]


def licence_names(expression):
    """The short names of a licence expression such as "GPL-2+ or Expat"."""
    return [name for name in re.split(r"\s+(?:or|and)\s+|,\s*", expression) if name]


def source_files(tree):
    skipped = {".git", "scratch"}
    for folder, folders, files in os.walk(tree):
        folders[:] = [name for name in folders if name not in skipped and not name.startswith("build")]
        for name in files:
            yield os.path.relpath(os.path.join(folder, name), tree)


def main(arguments):
    copyright_file, tree, metainfo = arguments[:3]
    bundled_folders = arguments[3:]
    problems = []
    with open(copyright_file, encoding="utf-8") as stream:
        paragraphs = read_paragraphs(stream.read())

    header, body = paragraphs[0], paragraphs[1:]
    if header.get("Format", ("",))[0] != FORMAT:
        problems.append(f"the header's Format is not {FORMAT}")
    if not header.get("Upstream-Name", ("",))[0]:
        problems.append("the header lacks Upstream-Name")

    files_paragraphs = [paragraph for paragraph in body if "Files" in paragraph]
    licence_paragraphs = [paragraph for paragraph in body if "Files" not in paragraph]
    texts = {}
    for paragraph in licence_paragraphs:
        name, text = paragraph.get("License", ("", []))
        if not name:
            problems.append(f"a paragraph without Files or License: {sorted(paragraph)}")
        elif not text:
            problems.append(f"the licence paragraph {name} has no text")
        texts[name] = bool(text)

    used = set()
    tree_files = list(source_files(tree))
    for paragraph in files_paragraphs:
        patterns = paragraph["Files"][0].split()
        for field in ("Copyright", "License"):
            if not paragraph.get(field, ("",))[0]:
                problems.append(f"Files {' '.join(patterns)}: no {field}")
        expression, inline_text = paragraph.get("License", ("", []))
        for name in licence_names(expression):
            used.add(name)
            if not inline_text and not texts.get(name):
                problems.append(f"Files {' '.join(patterns)}: the licence {name} has no text")
        for pattern in patterns:
            in_tree = any(fnmatch.fnmatchcase(path, pattern) for path in tree_files)
            bundled = any(os.path.isfile(os.path.join(folder, pattern)) for folder in bundled_folders)
            if not in_tree and not bundled:
                problems.append(f"the pattern {pattern} names no file of the tree nor a bundled file")
    for name in texts:
        if name not in used:
            problems.append(f"the licence text {name} is used by no Files paragraph")

    component = ElementTree.parse(metainfo).getroot()
    own = [paragraph for paragraph in files_paragraphs if paragraph["Files"][0].split() == ["*"]]
    project_licence = component.findtext("project_license")
    if not own or own[0]["License"][0] != project_licence:
        problems.append(f"the licence of Files: * is not the metainfo's project_license {project_licence}")
    metadata_licence = component.findtext("metadata_license")
    metainfo_source = os.path.basename(metainfo) + ".in"
    for paragraph in files_paragraphs:
        if any(pattern.endswith(metainfo_source) for pattern in paragraph["Files"][0].split()):
            if paragraph["License"][0] != metadata_licence:
                problems.append(f"the metainfo's licence is not its metadata_license {metadata_licence}")
            break
    else:
        problems.append(f"no Files paragraph for the metainfo {metainfo_source}")

    for problem in problems:
        print(f"copyright: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
