#!/usr/bin/python3
"""Looks an icon up in the hicolor theme of the system under ROOT, as the freedesktop.org icon
theme standard's LookupIcon does at scale 1, and prints the file found for each SIZE.
Fails when a size finds no file.

Usage: tools/icon-lookup ROOT ICON SIZE...
"""
import configparser
import os
import sys

EXTENSIONS = ("png", "svg", "xpm")


def read_theme(base_dirs):
    for base in base_dirs:
        index = os.path.join(base, "hicolor", "index.theme")
        if os.path.isfile(index):
            theme = configparser.ConfigParser(interpolation=None, strict=False)
            theme.optionxform = str  # the keys are case-sensitive
            theme.read(index, encoding="utf-8")
            return theme
    sys.exit("icon-lookup: hicolor's index.theme is in none of " + ", ".join(base_dirs))


def subdirectories(theme):
    for name in theme["Icon Theme"]["Directories"].split(","):
        name = name.strip()
        if not name or not theme.has_section(name):
            continue
        section = theme[name]
        if int(section.get("Scale", 1)) != 1:  # the @2 folders serve screens at scale 2
            continue
        size = int(section["Size"])
        kind = section.get("Type", "Threshold")
        minimum = int(section.get("MinSize", size))
        maximum = int(section.get("MaxSize", size))
        threshold = int(section.get("Threshold", 2))
        yield name, size, kind, minimum, maximum, threshold


def matches_size(directory, size):
    _, nominal, kind, minimum, maximum, threshold = directory
    if kind == "Fixed":
        return nominal == size
    if kind == "Scalable":
        return minimum <= size <= maximum
    return nominal - threshold <= size <= nominal + threshold


def size_distance(directory, size):
    _, nominal, kind, minimum, maximum, threshold = directory
    if kind == "Fixed":
        return abs(nominal - size)
    if kind == "Scalable":
        low, high = minimum, maximum
    else:
        low, high = nominal - threshold, nominal + threshold
    if size < low:
        return low - size
    if size > high:
        return size - high
    return 0


def lookup(theme, base_dirs, icon, size):
    directories = list(subdirectories(theme))
    files = [
        (directory, os.path.join(base, "hicolor", directory[0], f"{icon}.{extension}"))
        for directory in directories
        for base in base_dirs
        for extension in EXTENSIONS
    ]
    for directory, path in files:
        if matches_size(directory, size) and os.path.isfile(path):
            return path
    closest, best = None, None
    for directory, path in files:
        distance = size_distance(directory, size)
        if os.path.isfile(path) and (best is None or distance < best):
            closest, best = path, distance
    return closest


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    root, icon, sizes = sys.argv[1], sys.argv[2], [int(size) for size in sys.argv[3:]]
    # $XDG_DATA_DIRS/icons with the XDG base-directory defaults.
    base_dirs = [os.path.join(root, "usr/local/share/icons"), os.path.join(root, "usr/share/icons")]
    theme = read_theme(base_dirs)
    missing = False
    for size in sizes:
        path = lookup(theme, base_dirs, icon, size)
        print(f"{icon} at {size}: {'/' + os.path.relpath(path, root) if path else 'not found'}")
        missing = missing or path is None
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
