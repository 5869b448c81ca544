"""A loopback FTP server that misbehaves as the tests ask: the loopback server of
scripts/ftp_server.py with one or more of these options after ROOT USER:

  long-line       the folder listing carries a line with a name of 40,000 characters
  endless=NAME    a download of NAME never ends: zero bytes at full speed, and SIZE of NAME
                  is refused
  trickle         downloads move at 2 bytes a second
  no-replace      a rename onto an existing file is refused
  dot-folders     folder listings begin with "." and ".." (the folder and its parent)
  line=TEXT       folder listings carry TEXT as a line of their own

The password is read from FTP_SERVER_PASSWORD. Prints the listening port, then serves.
"""
import errno
import logging
import itertools
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class Endless:
    name = "endless"
    closed = False

    def read(self, size=-1):
        return b"\0" * (65536 if size < 0 else min(size, 65536))

    def close(self):
        self.closed = True


def make_filesystem(options):
    endless = options.get("endless")

    class HostileFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            if "dot-folders" in options:
                listing = [".", ".."] + list(listing)
            lines = super().format_list(basedir, listing, ignore_err)
            if "line" in options:
                lines = itertools.chain([(options["line"] + "\r\n").encode()], lines)
            if "long-line" in options:
                long = "-rw-r--r--   1 owner    group           5 Jan 01 10:00 " + "x" * 40000
                lines = itertools.chain([(long + "\r\n").encode()], lines)
            return lines

        def open(self, filename, mode):
            if endless and os.path.basename(filename) == endless and "r" in mode:
                return Endless()
            return super().open(filename, mode)

        def rename(self, src, dst):
            if "no-replace" in options and os.path.exists(dst):
                raise OSError(errno.EEXIST, "File exists")
            return super().rename(src, dst)

    return HostileFS


def make_handler(options):
    endless = options.get("endless")

    class HostileHandler(FTPHandler):
        def ftp_SIZE(self, path):  # the client learns the size from the data alone
            if endless and os.path.basename(path) == endless:
                self.respond("502 SIZE not available.")
                return
            return super().ftp_SIZE(path)

    return HostileHandler


def main():
    root, user = sys.argv[1], sys.argv[2]
    logging.basicConfig(level=logging.WARNING)
    options = dict(arg.partition("=")[::2] for arg in sys.argv[3:])
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, os.environ["FTP_SERVER_PASSWORD"], root, perm="elradfmwMT")
    handler = make_handler(options)
    handler.authorizer = authorizer
    handler.masquerade_address = "127.0.0.1"
    handler.auth_failed_timeout = 0
    handler.use_sendfile = False
    handler.abstracted_fs = make_filesystem(options)
    if "trickle" in options:
        ThrottledDTPHandler.read_limit = 2
        ThrottledDTPHandler.write_limit = 2
        handler.dtp_handler = ThrottledDTPHandler
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
