#!/usr/bin/env python3
"""Writes resources/Translation_RU.txt from tools/translation_ru.txt.

The source is UTF-8, one row per line: "English"="Russian". Blank lines and lines starting with '#'
are left out. The output is UTF-16 big-endian with a byte-order mark and CR LF line ends, the form
the program's language module reads. Run from anywhere: python3 tools/make_translation.py
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT / "tools" / "translation_ru.txt"
TARGET = ROOT / "resources" / "Translation_RU.txt"
ROW = re.compile(r'^"([^"=]*)"="(.*)"$')


def read_rows(path):
    rows, seen, errors = [], set(), []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        match = ROW.match(line)
        if not match:
            errors.append(f"{path.name}:{number}: not a row: {line}")
            continue
        english = match.group(1)
        if english in seen:
            errors.append(f"{path.name}:{number}: repeated English text: {english}")
        seen.add(english)
        rows.append(line)
    return rows, errors


def main():
    rows, errors = read_rows(SOURCE)
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1
    text = "\ufeff" + "".join(row + "\r\n" for row in rows)
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    TARGET.write_bytes(text.encode("utf-16-be"))
    print(f"{TARGET.relative_to(ROOT)}: {len(rows)} rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
