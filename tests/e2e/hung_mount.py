#!/usr/bin/python3
"""A FUSE file system that never answers, as a dead network share or a hung FUSE mount looks to a
program: its root can be looked at, but every name in it and every listing waits forever (until
this process is killed). Usage: hung_mount.py MOUNT_POINT (Debian's python3-fusepy, fuse3)."""
import sys
import threading

from fusepy import FUSE, Operations

FOREVER = threading.Event()


class NeverAnswers(Operations):
    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=0o40755, st_nlink=2)
        FOREVER.wait()

    def readdir(self, path, fh):
        FOREVER.wait()


FUSE(NeverAnswers(), sys.argv[1], foreground=True, nothreads=False)
