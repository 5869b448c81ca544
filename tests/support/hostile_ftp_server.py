"""A loopback FTP server that misbehaves as the tests ask: the loopback server of
scripts/ftp_server.py with one or more of these options after ROOT USER:

  long-line       the folder listing carries a line with a name of 40,000 characters
  endless=NAME    a download of NAME never ends: zero bytes at full speed, and SIZE of NAME
                  is refused
  trickle         downloads and listings move at 2 bytes a second
  no-replace      a rename onto an existing file is refused
  short=NAME      a download of NAME ends after half of its bytes, and SIZE of NAME is
                  refused
  no-utf8         FEAT does not announce UTF8, and names travel in code page 1252
  raw-names       FEAT does not announce UTF8, and names travel as the bytes the disk holds
                  (UTF-8 or any other encoding)
  slow=NAME       a download of NAME stalls after its first bytes (listings run at speed)
  dot-folders     folder listings begin with "." and ".." (the folder and its parent)
  line=TEXT       folder listings carry TEXT as a line of their own
  no-epsv         EPSV is refused with "500 no epsv" (clients fall back to PASV)
  drop=NAME       a download of NAME sends half of its bytes, then the server closes the
                  client's connections (the server goes on), and SIZE of NAME is refused
  log=PATH        every line the clients send on the control connection is appended to
                  PATH as it came, its CR LF included
  long=NAME       a download of NAME sends its bytes twice, while the listing and SIZE give
                  the size the file has (as a file still being written grows under RETR)
  reply=CMD:TEXT  the command CMD is answered with TEXT ("LIST:421 Service not available");
                  after a 421 the server closes the connection
  unreadable=NAME the listing line of NAME gives its month in German ("Dez"), which no
                  listing parser reads, and SIZE of NAME is refused
  pasv-address=IP PASV names IP as the data address (the data port still listens on
                  127.0.0.1)
  once=CMD:TEXT   as reply=, for the first CMD only
  drop-store[=N]  a STOR takes its first block, then the server closes the client's
                  connections (the server goes on); the first N STORs only, with N
  hide=NAME       folder listings leave out NAME (as a server that hides files)
  alias=PATH:TARGET  PATH (from the root) is a symbolic link to the folder TARGET
  when=RULE:TEXT  (also when2=, when3=, ...) a command the rule matches is answered TEXT, after
                  a 421 the connection closes; TEXT "lost" carries the command out and answers
                  its final reply with a 421 instead. RULE is CMD, then any of ",name=NAME"
                  (the command names a file of that name, or that path), ",after=CMD2" (once a CMD2 came),
                  ",times=N" (the first N that match), ",nth=N" (the Nth that matches only);
                  TEXT "cut" closes the connection without a reply
  short-store     a STOR keeps its first 1,000 bytes and answers 226 all the same
  no-size         SIZE is refused ("502") for every file
  wrong-size      SIZE answers 7 bytes more than the file holds
  appear=CMD:PATH when the first CMD comes, another session's file appears at PATH
                  (from the root) holding "another session's file"
  fold-case       names are found without regard to letter case, as some servers do
  home=PATH       a login starts in the folder PATH (from the root), as PWD then says
  slow-store      a STOR takes its data at 1 MiB a second
  remove=RULE:PATH  (also remove2=, ...) once a command the rule (as in when=) matches has
                  been answered, the file PATH (from the root) is removed, as by another session
  perm=PERMS      the user's rights, pyftpdlib's letters ("elradmwMT": no rename)
  hold-store=SECONDS  the final reply of a STOR comes SECONDS later; the whole server waits
                  meanwhile, as a server still writing the file
  full-disk=N     a stored file takes N bytes, then its writes fail as on a full disk
  announce        a RETR's opening reply tells the file's size, "125 ... (N bytes).", as
                  vsftpd's does
  hold-login      PASS is never answered: the login waits (the command is logged first)
  send-rate=N     downloads move at N bytes a second

The password is read from FTP_SERVER_PASSWORD. Prints the listening port, then serves.
"""
import errno
import logging
import re
import itertools
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import asynchat
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class Short:
    """The first half of a file, then its end."""

    def __init__(self, path):
        with open(path, "rb") as file:
            data = file.read()
        self.data = data[: len(data) // 2]
        self.name = path
        self.closed = False

    def read(self, size=-1):
        size = len(self.data) if size < 0 else size
        chunk, self.data = self.data[:size], self.data[size:]
        return chunk

    def close(self):
        self.closed = True


class Drop(Short):
    """The first half of a file, then the client's connections close under it."""

    def __init__(self, path, client):
        super().__init__(path)
        self.client = client

    def read(self, size=-1):
        chunk = super().read(size)
        if not chunk:
            self.client.close()
        return chunk


class Twice(Short):
    """A file's bytes, then the same bytes again."""

    def __init__(self, path):
        super().__init__(path)
        with open(path, "rb") as file:
            self.data = file.read() * 2


class ShortStore:
    """A stored file that keeps its first 1,000 bytes."""

    def __init__(self, file):
        self.file = file
        self.name = file.name
        self.kept = 0

    def write(self, data):
        room = max(0, 1000 - self.kept)
        self.file.write(data[:room])
        self.kept += min(room, len(data))
        return len(data)

    def __getattr__(self, name):
        return getattr(self.file, name)


class DropStore(ShortStore):
    """A stored file whose first block arrives, then the client's connections close."""

    def __init__(self, file, client):
        super().__init__(file)
        self.client = client

    def write(self, data):
        self.file.write(data)
        self.client.close()
        return len(data)


class FullDisk(ShortStore):
    """A stored file that takes its first N bytes, then finds the disk full."""

    def __init__(self, file, room):
        super().__init__(file)
        self.room = room

    def write(self, data):
        if self.kept + len(data) > self.room:
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        self.file.write(data)
        self.kept += len(data)
        return len(data)


class Rule:
    """A scripted answer: the commands it matches and their reply."""

    def __init__(self, text):
        spec, _, self.reply = text.partition(":")
        fields = spec.split(",")
        self.cmd = fields[0].upper()
        extra = dict(field.partition("=")[::2] for field in fields[1:])
        self.name = extra.get("name")
        self.after = extra.get("after", "").upper() or None
        self.times = int(extra["times"]) if "times" in extra else None
        self.nth = int(extra["nth"]) if "nth" in extra else None
        self.matched = 0

    def matches(self, cmd, arg, seen):
        if cmd != self.cmd or (self.after and self.after not in seen):
            return False
        if self.name is not None and self.name not in (arg, os.path.basename(arg.rstrip("/"))):
            return False
        if self.times is not None:
            if self.times <= 0:
                return False
            self.times -= 1
        if self.nth is not None:
            self.matched += 1
            return self.matched == self.nth
        return True


class Endless:
    name = "endless"
    closed = False

    def read(self, size=-1):
        return b"\0" * (65536 if size < 0 else min(size, 65536))

    def close(self):
        self.closed = True


def german_month(line, name):
    """The line with its month field as "Dez" when it lists NAME."""
    if not line.rstrip(b"\r\n").endswith(b" " + name.encode()):
        return line
    return re.sub(rb"^((?:\S+\s+){5})\S+", rb"\1Dez", line)


def make_filesystem(options):
    endless = options.get("endless")
    short = options.get("short")
    drop = options.get("drop")
    twice = options.get("long")
    unreadable = options.get("unreadable")
    hidden = options.get("hide")
    drops = {"left": int(options.get("drop-store") or -1)}

    class HostileFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            if "dot-folders" in options:
                listing = [".", ".."] + list(listing)
            if hidden:
                listing = [name for name in listing if name != hidden]
            lines = super().format_list(basedir, listing, ignore_err)
            if unreadable:
                lines = (german_month(line, unreadable) for line in lines)
            if "line" in options:
                lines = itertools.chain([(options["line"] + "\r\n").encode()], lines)
            if "long-line" in options:
                long = "-rw-r--r--   1 owner    group           5 Jan 01 10:00 " + "x" * 40000
                lines = itertools.chain([(long + "\r\n").encode()], lines)
            if "no-utf8" in options:
                lines = (line.decode("utf8").encode("cp1252", "replace") for line in lines)
            return lines

        def open(self, filename, mode):
            if endless and os.path.basename(filename) == endless and "r" in mode:
                return Endless()
            if short and os.path.basename(filename) == short and "r" in mode:
                return Short(filename)
            if drop and os.path.basename(filename) == drop and "r" in mode:
                return Drop(filename, self.cmd_channel)
            if twice and os.path.basename(filename) == twice and "r" in mode:
                return Twice(filename)
            file = super().open(filename, mode)
            if "w" in mode and "full-disk" in options:
                return FullDisk(file, int(options["full-disk"]))
            if "w" in mode and "short-store" in options:
                return ShortStore(file)
            if "w" in mode and "drop-store" in options and drops["left"] != 0:
                drops["left"] -= 1
                return DropStore(file, self.cmd_channel)
            return file

        def ftp2fs(self, ftppath):
            path = super().ftp2fs(ftppath)
            if "fold-case" not in options or os.path.lexists(path):
                return path
            folder, name = os.path.split(path)
            try:
                for other in os.listdir(folder):
                    if other.casefold() == name.casefold():
                        return os.path.join(folder, other)
            except OSError:
                pass
            return path

        def rename(self, src, dst):
            if "no-replace" in options and os.path.exists(dst):
                raise OSError(errno.EEXIST, "File exists")
            return super().rename(src, dst)

    return HostileFS


def make_slow_dtp(name):
    class SlowDTPHandler(ThrottledDTPHandler):
        @property
        def write_limit(self):
            file = getattr(self, "file_obj", None)
            slow = file is not None and os.path.basename(getattr(file, "name", "")) == name
            return 2 if slow else 0

    return SlowDTPHandler


def make_handler(options):
    unsized = {
        options.get("endless"),
        options.get("short"),
        options.get("drop"),
        options.get("unreadable"),
    } - {None}
    latin = "no-utf8" in options
    raw = "raw-names" in options
    refused, _, refusal = options.get("reply", "").partition(":")
    once, _, once_reply = options.get("once", "").partition(":")
    appear, _, appearing = options.get("appear", "").partition(":")
    first = {"once": True, "appear": True}
    rules = [Rule(text) for key, text in options.items() if re.fullmatch(r"when\d*", key)]
    removals = [Rule(text) for key, text in options.items() if re.fullmatch(r"remove\d*", key)]
    seen = set()  # the commands that came so far

    class HostileHandler(FTPHandler):
        if raw:
            unicode_errors = "surrogateescape"  # names as bytes, whatever they are

        def found_terminator(self):
            if "log" in options:
                with open(options["log"], "ab") as log:
                    log.write(b"".join(self._in_buffer) + b"\r\n")
            return super().found_terminator()

        def pre_process_command(self, line, cmd, arg):
            if cmd == appear.upper() and first["appear"]:
                first["appear"] = False
                path = os.path.join(self.fs.root, appearing.lstrip("/"))
                with open(path, "wb") as file:
                    file.write(b"another session's file")
            answer = refusal if cmd == refused.upper() else None
            if cmd == once.upper() and first["once"]:
                first["once"] = False
                answer = once_reply
            for rule in rules:
                if rule.matches(cmd, arg or "", seen):
                    answer = rule.reply
                    break
            removed = [rule.reply for rule in removals if rule.matches(cmd, arg or "", seen)]
            seen.add(cmd)
            self.last_command = cmd
            try:
                self.scripted(line, cmd, arg, answer)
            finally:
                for path in removed:
                    try:
                        os.remove(os.path.join(self.fs.root, path.lstrip("/")))
                    except OSError:
                        pass

        def scripted(self, line, cmd, arg, answer):
            if answer == "cut":
                self.close()
                return
            if answer == "lost":
                self.lose_reply = True
                answer = None
            if answer is None:
                return super().pre_process_command(line, cmd, arg)
            self.respond(answer)
            if answer.startswith("421"):
                self.close_when_done()

        lose_reply = False
        last_command = None

        def respond(self, resp, *args, **kwargs):
            if self.announced and resp[:4] in ("125 ", "150 "):
                resp = resp.rstrip(".") + " " + self.announced
                self.announced = None
            if "hold-store" in options and resp[:3] == "226" and self.last_command == "STOR":
                time.sleep(float(options["hold-store"]))
            if self.lose_reply and resp[:1] == "2":
                self.lose_reply = False
                super().respond("421 Service not available, closing control connection")
                self.close_when_done()
                return
            return super().respond(resp, *args, **kwargs)

        def ftp_PASS(self, line):
            if "hold-login" in options:
                return
            return super().ftp_PASS(line)

        def ftp_RETR(self, file):
            if "announce" in options and os.path.isfile(file):
                self.announced = "(%d bytes)." % os.path.getsize(file)
            return super().ftp_RETR(file)

        announced = None

        def on_login(self, username):
            if "home" in options:
                self.fs.cwd = options["home"]
            return super().on_login(username)

        def ftp_EPSV(self, line):
            if "no-epsv" in options:
                self.respond("500 no epsv")
                return
            return super().ftp_EPSV(line)

        def ftp_SIZE(self, path):  # the client learns the size from the data alone
            if os.path.basename(path) in unsized or "no-size" in options:
                self.respond("502 SIZE not available.")
                return
            if "wrong-size" in options and os.path.isfile(path):
                self.respond("213 %d" % (os.path.getsize(path) + 7))
                return
            return super().ftp_SIZE(path)

        def ftp_FEAT(self, line):
            if not latin and not raw:
                return super().ftp_FEAT(line)
            self.push("211-Features supported:\r\n MDTM\r\n SIZE\r\n211 End FEAT.\r\n")

        def decode(self, data):
            return data.decode("cp1252", "replace") if latin else super().decode(data)

        def push(self, data):
            if raw:
                return asynchat.async_chat.push(self, data.encode("utf8", "surrogateescape"))
            if not latin:
                return super().push(data)
            asynchat.async_chat.push(self, data.encode("cp1252", "replace"))

    return HostileHandler


def main():
    root, user = sys.argv[1], sys.argv[2]
    logging.basicConfig(level=logging.WARNING)
    options = dict(arg.partition("=")[::2] for arg in sys.argv[3:])
    if "alias" in options:
        path, _, target = options["alias"].partition(":")
        link = os.path.join(root, path.lstrip("/"))
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(os.path.join(root, target.lstrip("/")), link)
    authorizer = DummyAuthorizer()
    perm = options.get("perm", "elradfmwMT")
    authorizer.add_user(user, os.environ["FTP_SERVER_PASSWORD"], root, perm=perm)
    handler = make_handler(options)
    handler.authorizer = authorizer
    handler.masquerade_address = options.get("pasv-address", "127.0.0.1")
    handler.auth_failed_timeout = 0
    handler.use_sendfile = False
    handler.abstracted_fs = make_filesystem(options)
    if "trickle" in options:
        ThrottledDTPHandler.read_limit = 2
        ThrottledDTPHandler.write_limit = 2
        handler.dtp_handler = ThrottledDTPHandler
    elif "slow" in options:
        handler.dtp_handler = make_slow_dtp(options["slow"])
    elif "send-rate" in options:

        class RateDTPHandler(ThrottledDTPHandler):
            write_limit = int(options["send-rate"])

        handler.dtp_handler = RateDTPHandler
    elif "slow-store" in options:

        class SlowStoreDTPHandler(ThrottledDTPHandler):
            read_limit = 1 << 20

        handler.dtp_handler = SlowStoreDTPHandler
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
