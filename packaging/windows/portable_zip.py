#!/usr/bin/env python3
"""Makes the portable ZIP of the Windows program: the installer's files under one folder.

    portable_zip.py PAYLOAD ZIP FOLDER

PAYLOAD is the directory of files the installer installs (with its empty basa directory); the
ZIP holds them under FOLDER/, directories with their own entries so that basa/ is made even
though it is empty. Entries are in name order and dated by SOURCE_DATE_EPOCH when it is set, so
one build's files give the same ZIP.
"""
import os
import sys
import time
import zipfile


def main(payload, archive, folder):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    temporary = archive + ".tmp"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        for root, directories, files in os.walk(payload):
            directories.sort()
            relative = os.path.relpath(root, payload)
            base = folder if relative == "." else folder + "/" + relative.replace(os.sep, "/")
            for name in [None] + sorted(files):
                path = root if name is None else os.path.join(root, name)
                entry = base + "/" if name is None else base + "/" + name
                if epoch:
                    date = time.gmtime(int(epoch))[:6]
                else:
                    date = time.localtime(os.stat(path).st_mtime)[:6]
                info = zipfile.ZipInfo(entry, date)
                if name is None:
                    # MS-DOS directory attribute, and a Unix mode for Unix extractors.
                    info.external_attr = (0o40755 << 16) | 0x10
                    out.writestr(info, b"")
                else:
                    info.external_attr = 0o100644 << 16
                    info.compress_type = zipfile.ZIP_DEFLATED
                    with open(path, "rb") as f:
                        out.writestr(info, f.read(), compresslevel=9)
    os.replace(temporary, archive)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
