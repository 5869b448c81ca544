#!/usr/bin/env python3
"""Writes the seeds that no program run leaves: into fuzz/corpus/zip, archives with the names and
sizes extraction refuses or checks (a climbing, rooted or drive-prefixed name, two members of one
name, a folder member, a declared size past any disk), and into fuzz/corpus/journal a journal
larger than any batch of the files it names writes (its bound in the fuzz build). Each is built
by hand, so that a field says what no archiver or writer would write.

    python3 fuzz/make_corpus.py
"""
import os
import struct
import zlib

CORPUS_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
ZIP64_SIZE = 0xFFFFFFFF
DOS_DATE = 0x21  # 1 January 1980


def archive(members):
    """members: (name, data, declared size or None for the data's own); stored, not deflated.
    A declared size past 4 GiB goes in a zip64 extra field of the central directory."""
    local, central = b"", b""
    for name, data, declared in members:
        raw = name.encode()
        size = len(data) if declared is None else declared
        crc = zlib.crc32(data)
        extra = b""
        field = size
        if size >= ZIP64_SIZE:
            extra = struct.pack("<HHQQ", 1, 16, size, len(data))
            field = ZIP64_SIZE
        packed = min(len(data), ZIP64_SIZE) if not extra else ZIP64_SIZE
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if extra else 20, 0, 0, 0, DOS_DATE, crc,
                             packed, field, len(raw), len(extra)) + raw + extra + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45 if extra else 20,
                               45 if extra else 20, 0, 0, 0, DOS_DATE, crc, packed, field, len(raw),
                               len(extra), 0, 0, 0, 0x10 if name.endswith("/") else 0,
                               offset) + raw + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central),
                      len(local), 0)
    return local + central + end


ROW = b"seed row\r\n"
ARCHIVES = {
    "climbing.zip": [("../x.dbf", ROW, None)],
    "climbing_backslash.zip": [("data\\..\\..\\x.dbf", ROW, None)],
    "rooted.zip": [("/x.dbf", ROW, None)],
    "drive.zip": [("C:x.dbf", ROW, None)],
    "same_name.zip": [("x.dbf", ROW, None), ("x.dbf", ROW, None)],
    "same_base_name.zip": [("x.dbf", ROW, None), ("old/X.DBF", ROW, None)],
    "folder_member.zip": [("data/", b"", None), ("data/x.dbf", ROW, None), ("y.dbf/", b"", None)],
    "huge_declared.zip": [("x.dbf", ROW, 1 << 62)],
    "sizes_overflow.zip": [("x.dbf", ROW, 1 << 63), ("y.dbf", ROW, 1 << 63)],
}



def text(value):
    return struct.pack("<H", len(value)) + value.encode()


def oversized_journal():
    """A journal (without its closing fingerprint: the target adds it) of a batch past the end of
    table.dbf and table.ntx, both empty before it, whose fingerprints run past the bound: the
    allowance alone, 1 KiB in the fuzz build."""
    blocks = 160
    files = [("table.dbf", 0, blocks * 4096), ("table.ntx", 0, 0)]
    body = text("table.dbf") + struct.pack("<I", len(files))
    for name, before, after in files:
        body += text(name) + struct.pack("<QQ", before, after)
    body += struct.pack("<I", 1) + struct.pack("<HQQI", 0, 0, blocks * 4096, 0)
    body += b"".join(struct.pack("<Q", 0x9E3779B97F4A7C15 * n % (1 << 64)) for n in range(blocks))
    return b"TSJ3" + body + struct.pack("<I", 0)


def write(folder, name, data):
    os.makedirs(os.path.join(CORPUS_FOLDER, folder), exist_ok=True)
    with open(os.path.join(CORPUS_FOLDER, folder, name), "wb") as out:
        out.write(data)


if __name__ == "__main__":
    for name, members in ARCHIVES.items():
        write("zip", name, archive(members))
    write("journal", "past_its_bound.jnl", oversized_journal())
