#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer or a target
links a target of a higher layer (the layers: cmake/layers.txt), and when an
include does not name its header from an include root: the tree's top
("engine/cmatrix.h") or, for the public headers of a library or a platform
piece, its include/ folder ("libpanelctl/panelctl.h", "platform/hive.h").

usage: layercheck.py ROOT LAYERS [TARGETS]
TARGETS, written by cmake/LayerCheck.cmake, has a line per target:
name<TAB>source folder<TAB>linked items separated by ';'.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_layers(path):
    """[(layer name, [folder, ...])], bottom first."""
    layers = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                name, folders = line.split(":", 1)
                layers.append((name.strip(), folders.split()))
    return layers


class Layers:
    def __init__(self, layers):
        self.names = [name for name, _ in layers]
        self.folders = {folder: rank for rank, (_, fs) in enumerate(layers) for folder in fs}

    def rank_of(self, rel):
        """The layer of a path relative to the root, or None when unchecked."""
        best = None
        for folder, rank in self.folders.items():
            if rel == folder or rel.startswith(folder + "/"):
                if best is None or len(folder) > len(best[0]):
                    best = (folder, rank)
        return None if best is None else best[1]


def sources(root, layers):
    for top in sorted({folder.split("/")[0] for folder in layers.folders}):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, rel, include, by_name):
    """The header a quoted include names, relative to the root; None for a
    header outside the tree (generated, or of another project)."""
    here = os.path.dirname(rel)
    if "/" in include:
        for base in (here, ""):
            candidate = os.path.normpath(os.path.join(base, include))
            if os.path.isfile(os.path.join(root, candidate)):
                return candidate
    candidates = by_name.get(os.path.basename(include), [])
    # The includer's own folder first, as the compiler looks.
    for candidate in candidates:
        if os.path.dirname(candidate) == here:
            return candidate
    return candidates[0] if len(candidates) == 1 else None


PUBLIC_HEADER = re.compile(r"(?:lib[^/]+|platform/[^/]+)/include/(.+)")


def proper_name(header):
    """How an include names a header of ours."""
    public = PUBLIC_HEADER.fullmatch(header)
    return public[1] if public else header


def check_includes(root, layers):
    files = list(sources(root, layers))
    by_name = {}
    for rel in files:
        by_name.setdefault(os.path.basename(rel), []).append(rel)
    problems = []
    for rel in files:
        mine = layers.rank_of(rel)
        if mine is None:
            # A folder of its own below a layered one: it needs a line.
            problems.append(f"{rel} belongs to no layer (cmake/layers.txt)")
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for include in INCLUDE.findall(text):
            header = resolve(root, rel, include, by_name)
            theirs = None if header is None else layers.rank_of(header)
            if theirs is not None and theirs > mine:
                problems.append(
                    f'{rel} includes "{include}" ({header}): layer "{layers.names[mine]}" '
                    f'may not use layer "{layers.names[theirs]}" above it')
            elif header is not None and include != proper_name(header):
                problems.append(
                    f'{rel} includes "{include}": name it "{proper_name(header)}"')
    return problems


def check_links(root, layers, targets_file):
    targets = {}
    with open(targets_file, encoding="utf-8") as f:
        for line in f:
            name, folder, links = (line.rstrip("\n").split("\t") + ["", ""])[:3]
            rel = os.path.relpath(folder, root)
            targets[name] = (rel, [l for l in links.split(";") if l])
    problems = []
    for name, (rel, links) in sorted(targets.items()):
        mine = layers.rank_of(rel)
        if mine is None:
            continue
        for link in links:
            # $<LINK_ONLY:x> and the like name the target inside.
            link = re.sub(r"^\$<[A-Z_]+:(.*)>$", r"\1", link)
            if link not in targets:
                continue
            theirs = layers.rank_of(targets[link][0])
            if theirs is not None and theirs > mine:
                problems.append(
                    f'target {name} ({rel}) links {link} ({targets[link][0]}): layer '
                    f'"{layers.names[mine]}" may not use layer "{layers.names[theirs]}" above it')
    return problems


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    layers = Layers(read_layers(argv[2]))
    problems = check_includes(root, layers)
    if len(argv) == 4:
        problems += check_links(root, layers, argv[3])
    for problem in problems:
        print(f"layer check: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
