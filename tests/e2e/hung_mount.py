#!/usr/bin/python3
"""FUSE file systems that never answer, as a dead network share or a hung FUSE mount looks to a
program (Debian's python3-fusepy, fuse3). Each waits forever (until this process is killed) at
one point:

  hung_mount.py MOUNT_POINT [readdir]   its root can be looked at and opened, but every name in
                                        it and every listing waits
  hung_mount.py MOUNT_POINT dead        nothing answers, not even a look at its root: a dead
                                        network share (is it mounted? ask the mount table)
  hung_mount.py MOUNT_POINT mirror FOLDER STUCK
                                        FOLDER as it is, read and written through, except the
                                        path STUCK (e.g. /Games/Stuck) and all below it, which
                                        wait: a home on a network file system where one folder
                                        never answers
"""
import errno
import os
import sys
import threading

from fusepy import FUSE, FuseOSError, Operations

FOREVER = threading.Event()


class NeverAnswers(Operations):
    def __init__(self, dead):
        self.dead = dead

    def getattr(self, path, fh=None):
        if path == "/" and not self.dead:
            return dict(st_mode=0o40755, st_nlink=2)
        FOREVER.wait()

    def opendir(self, path):
        if self.dead:
            FOREVER.wait()
        return 0

    def readdir(self, path, fh):
        FOREVER.wait()


class MirrorWithStuckFolder(Operations):
    def __init__(self, folder, stuck):
        self.folder = folder
        self.stuck = stuck.rstrip("/")

    def real(self, path):
        if path == self.stuck or path.startswith(self.stuck + "/"):
            FOREVER.wait()
        return self.folder + path

    def getattr(self, path, fh=None):
        try:
            info = os.lstat(self.real(path))
        except OSError as error:
            raise FuseOSError(error.errno)
        return {key: getattr(info, key) for key in (
            "st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_atime", "st_mtime",
            "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.real(path))

    def readlink(self, path):
        return os.readlink(self.real(path))

    def access(self, path, mode):
        if not os.access(self.real(path), mode):
            raise FuseOSError(errno.EACCES)

    def open(self, path, flags):
        try:
            return os.open(self.real(path), flags)
        except OSError as error:
            raise FuseOSError(error.errno)

    def create(self, path, mode, fi=None):
        return os.open(self.real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        os.lseek(fh, offset, 0)
        return os.read(fh, size)

    def write(self, path, data, offset, fh):
        os.lseek(fh, offset, 0)
        return os.write(fh, data)

    def truncate(self, path, length, fh=None):
        os.truncate(self.real(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)

    def mkdir(self, path, mode):
        os.mkdir(self.real(path), mode)

    def unlink(self, path):
        os.unlink(self.real(path))

    def rename(self, old, new):
        os.rename(self.real(old), self.real(new))

    def chmod(self, path, mode):
        os.chmod(self.real(path), mode)

    def utimens(self, path, times=None):
        os.utime(self.real(path), times)


if len(sys.argv) >= 5 and sys.argv[2] == "mirror":
    operations = MirrorWithStuckFolder(os.path.realpath(sys.argv[3]), sys.argv[4])
else:
    operations = NeverAnswers(len(sys.argv) >= 3 and sys.argv[2] == "dead")
FUSE(operations, sys.argv[1], foreground=True, nothreads=False)
