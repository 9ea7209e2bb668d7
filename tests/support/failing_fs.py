"""A small FUSE file system for the tests: files whose reads fail, are slow, or wait.

Run as: failing_fs.py MOUNTPOINT CONTROL_FOLDER
It stays in the foreground until unmounted (fusermount -u MOUNTPOINT) and serves three files:
  eio.txt      text of 65,536 bytes: lines "line NNNNN\\n"; a read that touches bytes 8,192..12,287
               fails with EIO, as on a failing disk
  slow.txt     the same text; every read takes 50 ms
  blocked.txt  the same text; a read waits until the file "release" appears in CONTROL_FOLDER
  stalled      a file whose size reads as 0 (so it is read as a stream) and whose reads wait as
               blocked.txt's do
  held.bin     1 MiB of bytes (byte k is k % 251, so it is no text and its opening reads only its
               start); a read that touches bytes from 512 KiB on waits as blocked.txt's do
Once mounted it writes "ready" into CONTROL_FOLDER.
"""
import errno
import os
import stat
import sys
import time

import fusepy

SIZE = 65536
BAD_FROM, BAD_TO = 8192, 12288
HELD_SIZE, HELD_FROM = 1 << 20, 1 << 19


def text():
    lines = []
    n = 0
    while sum(len(x) for x in lines) < SIZE:
        lines.append("line %05d\n" % n)
        n += 1
    return "".join(lines).encode()[:SIZE]


class FailingFs(fusepy.Operations):
    def __init__(self, control):
        self.control = control
        self.data = text()
        self.files = ("eio.txt", "slow.txt", "blocked.txt", "stalled", "held.bin")
        self.held = bytes(k % 251 for k in range(HELD_SIZE))
        self.now = time.time()

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_mtime=self.now, st_ctime=self.now,
                        st_atime=self.now)
        if path[1:] in self.files:
            size = 0 if path == "/stalled" else HELD_SIZE if path == "/held.bin" else len(self.data)
            return dict(st_mode=stat.S_IFREG | 0o444, st_nlink=1, st_size=size, st_mtime=self.now,
                        st_ctime=self.now, st_atime=self.now)
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", ".."] + list(self.files)

    def open(self, path, flags):
        if path[1:] not in self.files:
            raise fusepy.FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        name = path[1:]
        if name == "eio.txt" and offset < BAD_TO and offset + size > BAD_FROM:
            raise fusepy.FuseOSError(errno.EIO)
        if name == "slow.txt":
            time.sleep(0.05)
        if name in ("blocked.txt", "stalled") or (name == "held.bin" and offset + size > HELD_FROM):
            release = os.path.join(self.control, "release")
            while not os.path.exists(release):
                time.sleep(0.01)
        if name == "held.bin":
            return self.held[offset:offset + size]
        return self.data[offset:offset + size]


def main():
    mountpoint, control = sys.argv[1], sys.argv[2]
    fs = FailingFs(control)


    def init(path):
        with open(os.path.join(control, "ready"), "w") as f:
            f.write("ready\n")

    fs.init = init
    # direct_io: every read of the program reaches the file system as it was asked, none is served
    # from the page cache.
    fusepy.FUSE(fs, mountpoint, foreground=True, nothreads=False, direct_io=True, ro=True)


if __name__ == "__main__":
    main()
