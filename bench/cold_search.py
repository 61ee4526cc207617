#!/usr/bin/python3
"""The search from the menu on a cold disk: a home on an ext4 image of its own of 121,000 folders,
attached as a loop device with direct I/O (so that the image's blocks are never in this machine's
page cache) and mounted afresh before each run, so that nothing of it is in memory. Laid out as a
player with many launchers has it: 50,000 folders in ~/.wine/drive_c/Program Files, 50,000 in
~/Games/big/drive_c, twenty Steam prefixes of 1,000 folders, and four games, each two or three
folders below its drive_c: in a second Steam library that libraryfolders.vdf lists, in a Heroic
prefix named only in its GamesConfig, in PortProton and in Bottles.

Each run is a pair, in alternating order: yplconfig-search (the time to its first game, to the
four games, and to its end) and a cold single-threaded `find` over the same tree. Needs root
(losetup, mount). Usage: cold_search.py YPLCONFIG_SEARCH [PAIRS] [SCRATCH_FOLDER]
"""
import os
import statistics
import subprocess
import sys
import time

SEARCH = os.path.realpath(sys.argv[1])
PAIRS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
SCRATCH = sys.argv[3] if len(sys.argv) > 3 else "/var/tmp/yplconfig-cold-search"
IMAGE = os.path.join(SCRATCH, "home.img")
MOUNT = os.path.join(SCRATCH, "mnt")
GAMES = 4


def run(*command, **options):
    return subprocess.run(command, check=True, **options)


def folders(root, *counts):
    """A tree below root with counts[0] folders, each holding counts[1] ..."""
    paths = [root]
    for level, count in enumerate(counts):
        paths = [os.path.join(p, "d%d-%d" % (level, i)) for p in paths for i in range(count)]
        for path in paths:
            os.makedirs(path, exist_ok=True)


def game(folder):
    os.makedirs(os.path.join(folder, "rec"), exist_ok=True)
    with open(os.path.join(folder, "rec", "ypl.cfg"), "wb") as cfg:
        cfg.write(b"YPL20XP:Setting\r\nEFFECT:2\r\n")


def prefix(folder):
    os.makedirs(os.path.join(folder, "drive_c", "windows", "system32"), exist_ok=True)
    os.makedirs(os.path.join(folder, "dosdevices"), exist_ok=True)
    link = os.path.join(folder, "dosdevices", "z:")
    if not os.path.islink(link):
        os.symlink("/", link)
    return os.path.join(folder, "drive_c")


def fill(root):
    home = os.path.join(root, "home")
    folders(os.path.join(prefix(os.path.join(home, ".wine")), "Program Files"), 50, 10, 99)
    folders(os.path.join(prefix(os.path.join(home, "Games", "big")), "data"), 50, 10, 99)
    steam = os.path.join(home, ".local", "share", "Steam", "steamapps")
    for i in range(20):
        drive = prefix(os.path.join(steam, "compatdata", str(1000 + i), "pfx"))
        folders(os.path.join(drive, "Program Files"), 10, 99)
    library = os.path.join(root, "disk2", "SteamLibrary")
    with open(os.path.join(steam, "libraryfolders.vdf"), "w") as vdf:
        vdf.write('"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"'
                  '\t\t"%s"\n\t}\n}\n' % (os.path.dirname(steam), library))
    game(os.path.join(prefix(os.path.join(library, "steamapps", "compatdata", "29876543", "pfx")),
                      "Program Files", "YuraponLu"))
    heroic = prefix(os.path.join(home, "HeroicPrefixes", "Typing"))
    game(os.path.join(heroic, "Games", "YuraponLu"))
    config = os.path.join(home, ".config", "heroic", "GamesConfig")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Typing.json"), "w") as json:
        json.write('{"Typing": {"winePrefix": "%s", "wineVersion": {"type": "wine"}}}'
                   % os.path.dirname(heroic))
    game(os.path.join(prefix(os.path.join(home, "PortProton", "data", "prefixes", "DEFAULT")),
                      "Program Files (x86)", "Vendor", "YuraponLu"))
    game(os.path.join(prefix(os.path.join(home, ".local", "share", "bottles", "bottles", "Yurapon")),
                      "Program Files", "YuraponLu"))


class Attached:
    """The image as a loop device with direct I/O, mounted at MOUNT: cold each time."""

    def __enter__(self):
        self.device = run("losetup", "--direct-io=on", "--show", "-f", IMAGE,
                          capture_output=True, text=True).stdout.strip()
        run("mount", "-o", "noatime", self.device, MOUNT)
        return self

    def __exit__(self, *_):
        run("umount", MOUNT)
        run("losetup", "-d", self.device)


def search_times():
    """Seconds to the first game, to all of them, and to the end."""
    env = dict(os.environ, HOME=os.path.join(MOUNT, "home"))
    env.pop("WINEPREFIX", None)
    started = time.monotonic()
    child = subprocess.Popen([SEARCH, ""], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                             env=env)
    pending, found, first, every = b"", 0, None, None
    while True:
        chunk = os.read(child.stdout.fileno(), 65536)
        if not chunk:
            break
        pending += chunk
        *records, pending = pending.split(b"\0")
        for record in records:
            if record[:1] == b"G":
                found += 1
                first = first or time.monotonic() - started
                if found == GAMES:
                    every = time.monotonic() - started
    end = time.monotonic() - started
    child.wait()
    if found != GAMES:
        sys.exit("found %d games, not %d" % (found, GAMES))
    return first, every, end


def find_time():
    started = time.monotonic()
    listed = run("find", MOUNT, "-type", "d", capture_output=True).stdout.count(b"\n")
    return time.monotonic() - started, listed


def main():
    os.makedirs(MOUNT, exist_ok=True)
    if not os.path.exists(IMAGE):
        run("truncate", "-s", "2G", IMAGE + ".new")
        run("mkfs.ext4", "-q", "-N", "200000", IMAGE + ".new")
        os.rename(IMAGE + ".new", IMAGE)
        with Attached():
            fill(MOUNT)
    firsts, everys, ends, finds = [], [], [], []
    for pair in range(PAIRS):
        for which in (("search", "find") if pair % 2 == 0 else ("find", "search")):
            with Attached():
                if which == "search":
                    first, every, end = search_times()
                    firsts.append(first)
                    everys.append(every)
                    ends.append(end)
                else:
                    seconds, listed = find_time()
                    finds.append(seconds)
    print("folders: %d" % listed)
    ms = lambda values: "%.0f ms" % (1000 * statistics.median(values))
    print("search, first game:   %s (spread %.0f-%.0f)" % (ms(firsts), 1000 * min(firsts), 1000 * max(firsts)))
    print("search, all %d games:  %s (spread %.0f-%.0f)" % (GAMES, ms(everys), 1000 * min(everys), 1000 * max(everys)))
    print("search, to its end:   %s (spread %.0f-%.0f)" % (ms(ends), 1000 * min(ends), 1000 * max(ends)))
    print("find, to its end:     %s (spread %.0f-%.0f)" % (ms(finds), 1000 * min(finds), 1000 * max(finds)))
    ratios = [f / e for f, e in zip(finds, ends)]
    print("find / search, pair by pair: median %.2f (spread %.2f-%.2f)"
          % (statistics.median(ratios), min(ratios), max(ratios)))


main()
