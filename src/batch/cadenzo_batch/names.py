"""Names as text and as bytes: how a name is shown on the terminal, how the
file system's bytes (which need not be UTF-8) round-trip through text, and
the names of the files the batch keeps beside an output."""

import hashlib
import os
import unicodedata

# Characters a name may hold that a terminal would act on or hide: controls
# (escape sequences, line breaks), format characters (direction overrides),
# line and paragraph separators, and the bytes that are not UTF-8 (decoded to
# lone surrogates).
HIDDEN_CATEGORIES = ("Cc", "Cf", "Zl", "Zp", "Cs")
SHELL_ESCAPES = {"\n": "\\n", "\t": "\\t", "\r": "\\r", "\\": "\\\\", "'": "\\'"}
# The lone surrogates Python decodes the bytes 0x80 to 0xFF that are not
# UTF-8 into (surrogateescape): byte B becomes U+DC00 + B.
ESCAPED_BYTES_FIRST, ESCAPED_BYTES_LAST = 0xDC80, 0xDCFF
ESCAPED_BYTES_BASE = 0xDC00
# The longest file name, in bytes, of the file systems Linux writes (ext4,
# xfs, btrfs, NFS). A record, log or lock whose name would be longer gets a
# shortened name ending in a hash of the whole name.
NAME_MAX = 255
# Hexadecimal digits of the SHA-256 of an output's name in a shortened name.
NAME_HASH_DIGITS = 16


def shown(name):
    """`name` for a line on the terminal: as it is when it holds nothing a
    terminal acts on, else quoted as bash's $'...' with those characters
    escaped (a byte that is not UTF-8 as \\xHH), as ls quotes names."""
    name = str(name)
    if not any(unicodedata.category(c) in HIDDEN_CATEGORIES for c in name):
        return name
    return "$'" + "".join(SHELL_ESCAPES.get(c) or hidden_escaped(c) for c in name) + "'"


def hidden_escaped(c):
    """The character `c` as it is, or escaped (\\xHH, \\uHHHH) when a
    terminal would act on it or hide it."""
    if ESCAPED_BYTES_FIRST <= ord(c) <= ESCAPED_BYTES_LAST:
        return f"\\x{ord(c) - ESCAPED_BYTES_BASE:02x}"
    if unicodedata.category(c) in HIDDEN_CATEGORIES:
        return f"\\x{ord(c):02x}" if ord(c) < 0x80 else f"\\u{ord(c):04x}"
    return c


def one_line(text):
    """`text` (a message that may quote what was typed) as one line of the
    terminal: line breaks and the other characters a terminal acts on
    escaped in place."""
    return "".join(hidden_escaped(c) for c in str(text))


def as_bytes(text):
    """`text` as the bytes of a file: names as the file system gave them."""
    return text.encode("utf-8", "surrogateescape")


def as_text(data):
    """Bytes from a file or a program as text; bytes that are not UTF-8 (a
    name's) are kept, as lone surrogates, and written back as they were."""
    return data.decode("utf-8", "surrogateescape")


def beside(output, ending):
    """The path of the file with `ending` beside `output` (its record, log
    or lock). When the output's name and the ending are longer than a file
    name can be, the name is cut and a hash of the whole name added."""
    folder, name = os.path.split(output)
    if len(as_bytes(name + ending)) <= NAME_MAX:
        return output + ending
    tail = "~" + hashlib.sha256(as_bytes(name)).hexdigest()[:NAME_HASH_DIGITS] + ending
    keep = name
    while len(as_bytes(keep + tail)) > NAME_MAX:
        keep = keep[:-1]
    return os.path.join(folder, keep + tail)
