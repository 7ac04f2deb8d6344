#!/usr/bin/env python3
"""Generates the benchmark's directory trees, the same bytes every time.

Each tree has a primary, an identical secondary (same names, contents and modification times)
and a variant: the primary with about 1% of its files changed, added or deleted. A stamp file
records what was generated, so a tree is made once and reused until its description changes.

    gentrees.py [--quick] [OUT]     (default OUT: build/bench-trees, or build/bench-trees/quick;
                                     $TF_BUILD in place of build/ when it is set)
"""
import json
import os
import random
import shutil
import sys

VERSION = 1

# name: (files, directories, deepest level, smallest file, largest file)
TREES = {
    "S": (100_000, 5_000, 6, 1024, 4096),
    "F": (20_000, 0, 0, 1024, 4096),
    "L": (200, 0, 0, 8 << 20, 8 << 20),
    "K": (1_000, 50, 6, 1024, 4096),  # the small tree that the peak memory of S is held to
}
QUICK_TREES = {
    "S": (5_000, 250, 6, 1024, 4096),
    "F": (2_000, 0, 0, 1024, 4096),
    "L": (16, 0, 0, 8 << 20, 8 << 20),
    "K": (1_000, 50, 6, 1024, 4096),
}

# Shares of the files that the variant changes, adds and deletes (at least one of each).
CHANGED, ADDED, DELETED = 0.004, 0.003, 0.003

POOL_SIZE = 32 << 20      # contents are slices of one random pool at random offsets
BASE_TIME = 1_600_000_000  # 2020-09-13, the earliest file time
TIME_SPAN = 3 * 365 * 86400
DIR_TIME = BASE_TIME + TIME_SPAN

NAME_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789"
EXTENSIONS = ["", ".txt", ".TXT", ".c", ".H", ".Doc", ".jpg", ".PNG", ".dat", ".cpp", ".Log"]


class Namer:
    """Mixed-case names, unique within a directory when case is ignored, as on Windows."""

    def __init__(self, rng):
        self.rng = rng
        self.taken = {}

    def name(self, parent, extension):
        used = self.taken.setdefault(parent, set())
        rng = self.rng
        while True:
            stem = "".join(c.upper() if rng.random() < 0.3 else c
                           for c in rng.choices(NAME_CHARS, k=rng.randint(3, 10)))
            if rng.random() < 0.1:
                cut = rng.randint(1, len(stem) - 1)
                stem = stem[:cut] + rng.choice(" _-") + stem[cut:]
            name = stem + (rng.choice(EXTENSIONS) if extension else "")
            if name.lower() not in used:
                used.add(name.lower())
                return name


def plan(name, spec):
    """The tree as data: directories, files as (path, size, pool offset, time), and the variant."""
    nfiles, ndirs, depth, smallest, largest = spec
    rng = random.Random(f"twinfolds-bench-{name}-{VERSION}")
    namer = Namer(rng)
    dirs = [""]
    open_dirs = [("", 0)]  # directories that may still get subdirectories
    for _ in range(ndirs):
        parent, level = rng.choice(open_dirs)
        path = os.path.join(parent, namer.name(parent, False))
        dirs.append(path)
        if level + 1 < depth:
            open_dirs.append((path, level + 1))

    def new_file(size=None):
        parent = rng.choice(dirs)
        size = rng.randint(smallest, largest) if size is None else size
        return [os.path.join(parent, namer.name(parent, True)), size,
                rng.randrange(POOL_SIZE - size), BASE_TIME + rng.randrange(TIME_SPAN)]

    files = [new_file() for _ in range(nfiles)]
    count = lambda share: max(1, round(nfiles * share))
    picked = rng.sample(range(nfiles), count(CHANGED) + count(DELETED))
    changed, deleted = picked[:count(CHANGED)], set(picked[count(CHANGED):])
    variant = {}
    for n, i in enumerate(changed):
        path, size, offset, mtime = files[i]
        # Half keep their length, so only the time tells them apart without reading them.
        new_size = size if n % 2 == 0 or largest == smallest else rng.randint(smallest, largest)
        variant[i] = [path, new_size, (offset + 1) % (POOL_SIZE - largest), mtime + 86400]
    added = [new_file() for _ in range(count(ADDED))]
    return dirs, files, variant, deleted, added


def write_tree(root, dirs, files, pool):
    for d in dirs:
        os.makedirs(os.path.join(root, d), exist_ok=True)
    view = memoryview(pool)
    for path, size, offset, mtime in files:
        full = os.path.join(root, path)
        fd = os.open(full, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            os.write(fd, view[offset:offset + size])
        finally:
            os.close(fd)
        os.utime(full, (mtime, mtime))
    # Directories last, deepest first: writing into a directory changes its time.
    for d in sorted(dirs, key=lambda p: -p.count(os.sep)):
        os.utime(os.path.join(root, d), (DIR_TIME, DIR_TIME))


def generate_tree(out, name, spec):
    tree = os.path.join(out, name)
    stamp_path = os.path.join(tree, "stamp")
    stamp = json.dumps({"version": VERSION, "spec": spec})
    try:
        with open(stamp_path) as f:
            if f.read() == stamp:
                return tree
    except FileNotFoundError:
        pass
    print(f"bench: generating tree {name} in {tree}", file=sys.stderr, flush=True)
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    dirs, files, variant, deleted, added = plan(name, spec)
    pool = random.Random(f"twinfolds-bench-pool-{VERSION}").randbytes(POOL_SIZE)
    write_tree(os.path.join(tree, "primary"), dirs, files, pool)
    write_tree(os.path.join(tree, "secondary"), dirs, files, pool)
    varied = [variant.get(i, f) for i, f in enumerate(files) if i not in deleted] + added
    write_tree(os.path.join(tree, "variant"), dirs, varied, pool)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return tree


def generate(out, quick=False, names=None):
    """Makes each named tree (all by default) that is missing or stale under OUT; returns
    {name: tree directory}."""
    trees = QUICK_TREES if quick else TREES
    return {name: generate_tree(out, name, trees[name]) for name in names or trees}


def main(argv):
    quick = "--quick" in argv
    args = [a for a in argv if a != "--quick"]
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.environ.get("TF_BUILD") or os.path.join(top, "build")
    out = args[0] if args else os.path.join(build, "bench-trees", *(["quick"] if quick else []))
    for name, tree in generate(out, quick).items():
        print(f"{name}: {tree}")


if __name__ == "__main__":
    main(sys.argv[1:])
