#!/usr/bin/env python3
"""Finds Chinese string literals in the app's sources that do not go through the catalogue.

    check_literals.py [--root ROOT]

Every text a user sees is read through the catalogue (`S`), so that it follows the chosen language. A string
literal of app/ (its .cpp and .h files, app/generated left out) that holds a Chinese character is a fault,
unless it is

- on the allow-list (scripts/l10n/literal_allowlist.tsv): one line per literal, "path<TAB>literal<TAB>why",
  for texts no user sees (values sent to or read from the service, keys, developers' log lines); the reason
  is required, and an entry that matches nothing is a fault too, so the list never outlives its texts;
- in a file of the backlog (scripts/l10n/literal_backlog.tsv): "path<TAB>count", the files whose texts have
  not moved to the catalogue yet, each with the most such literals it may hold. A file may only go down: a
  count above what the file holds is a fault that asks to lower it, and a file not listed may hold none.

Comments are not looked at. Exits 1 and names each fault (path:line and the literal) when there is one.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HAN = re.compile('[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]')
# A raw string literal's opening: optional encoding prefix, R, the delimiter, the parenthesis.
RAW_OPEN = re.compile(r'(?:u8|u|U|L)?R"([^()\\ \t\n]{0,16})\(')


def in_number(text, i):
    """Whether the quote at i stands inside a number (a digit separator), not before a character."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "_'"):
        j -= 1
    return j < i and text[j].isdigit()


def literals(text):
    """Yields (line, literal body) for each string literal of C++ source text, comments skipped."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif text.startswith('//', i):
            end = text.find('\n', i)
            i = n if end < 0 else end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            line += text.count('\n', i, end)
            i = end
        elif c == 'R' or (c in 'uUL' and RAW_OPEN.match(text, i)):
            m = RAW_OPEN.match(text, i)
            if not m or (i > 0 and (text[i - 1].isalnum() or text[i - 1] == '_')):
                i += 1
                continue
            close = ')' + m.group(1) + '"'
            end = text.find(close, m.end())
            end = n if end < 0 else end
            yield line, text[m.end():end]
            line += text.count('\n', i, end)
            i = end + len(close)
        elif c == "'" and in_number(text, i):
            i += 1  # a digit separator (1'000)
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            if c == '"':
                yield line, text[i + 1:j]
            i = j + 1
        else:
            i += 1


def read_table(path, columns):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, encoding='utf-8') as f:
        for no, raw in enumerate(f, 1):
            raw = raw.rstrip('\n')
            if not raw or raw.startswith('#'):
                continue
            parts = raw.split('\t')
            if len(parts) != columns or not all(p.strip() for p in parts):
                rows.append((no, None))
            else:
                rows.append((no, parts))
    return rows


def sources(root):
    app = os.path.join(root, 'app')
    for folder, dirs, files in os.walk(app):
        dirs[:] = sorted(d for d in dirs if os.path.join(folder, d) != os.path.join(app, 'generated'))
        for name in sorted(files):
            if name.endswith(('.cpp', '.h')):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, '/'), path


def check(root, allow_path, backlog_path):
    faults = []
    allowed = {}
    for no, row in read_table(allow_path, 3):
        if row is None:
            faults.append('%s:%d: an allow-list line is "path<TAB>literal<TAB>why"' % (allow_path, no))
            continue
        allowed[(row[0], row[1])] = [no, 0]
    backlog = {}
    for no, row in read_table(backlog_path, 2):
        if row is None or not row[1].isdigit():
            faults.append('%s:%d: a backlog line is "path<TAB>count"' % (backlog_path, no))
            continue
        backlog[row[0]] = [no, int(row[1]), 0]

    for rel, path in sources(root):
        with open(path, encoding='utf-8') as f:
            text = f.read()
        for line, body in literals(text):
            if not HAN.search(body):
                continue
            entry = allowed.get((rel, body))
            if entry is not None:
                entry[1] += 1
                continue
            if rel in backlog:
                backlog[rel][2] += 1
                continue
            faults.append('%s:%d: "%s" is shown without the catalogue' % (rel, line, body))

    for (rel, body), (no, uses) in sorted(allowed.items()):
        if uses == 0:
            faults.append('%s:%d: the allowed literal "%s" of %s is gone; drop the line'
                          % (allow_path, no, body, rel))
    for rel, (no, limit, found) in sorted(backlog.items()):
        if found > limit:
            faults.append('%s holds %d uncatalogued Chinese literals, more than the %d of the backlog '
                          '(%s:%d): new texts go through the catalogue' % (rel, found, limit, backlog_path, no))
        elif found < limit:
            faults.append('%s holds %d uncatalogued Chinese literals: lower its backlog count from %d '
                          '(%s:%d)%s' % (rel, found, limit, backlog_path, no,
                                         ', or drop the line' if found == 0 else ''))
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--root', default=ROOT)
    ap.add_argument('--allow', default=None)
    ap.add_argument('--backlog', default=None)
    args = ap.parse_args()
    allow = args.allow or os.path.join(args.root, 'scripts', 'l10n', 'literal_allowlist.tsv')
    backlog = args.backlog or os.path.join(args.root, 'scripts', 'l10n', 'literal_backlog.tsv')
    faults = check(args.root, allow, backlog)
    for fault in faults:
        print('literal check: ' + fault, file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == '__main__':
    main()
