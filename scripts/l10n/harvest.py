#!/usr/bin/env python3
"""Regenerates the committed catalogue data (app/generated/l10n/data/*.tsv) from the product
text sources.

Run by hand only; the build reads the committed .tsv files and never this script's inputs.

    scripts/l10n/harvest.py SOURCE_DIR [--out app/generated/l10n/data]

SOURCE_DIR holds the product text sources (markdown). Texts that no source gives come from
scripts/l10n/zh_supplement.tsv, written by hand. Traditional Chinese is seeded with the
`opencc` command (Debian package opencc, profile s2tw) and then corrected with the word-level
character choices below; the explicit rows of the sources win over the conversion.
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, HERE)
import catalogue_io  # noqa: E402


def die(msg):
    sys.exit('harvest: ' + msg)


def section(text, start, end=None):
    s = text.index(start)
    e = text.index(end, s) if end else len(text)
    return text[s:e]


def heading(text, title):
    """Offset of the top-level heading that ends with the title."""
    m = re.search(r'^# [^\n]*' + re.escape(title) + r'$', text, re.M)
    if not m:
        die('no heading ' + title)
    return m.start()


def parse_pieces(row):
    """'"关注" {1} "  帖子" {2}' or '"关注", argument 1, "  帖子", argument 2' -> template."""
    out = []
    for m in re.finditer(r'"([^"]*)"|\{(\d)\}|argument (\d)', row):
        if m.group(1) is not None:
            out.append(m.group(1))
        else:
            out.append('{%s}' % (m.group(2) or m.group(3)))
    return ''.join(out)


def expand_ranges(seg):
    """Key lists written as `a_1` to `a_20` or a_tip_N for N = 1 to 6, 8 to 21."""
    keys = []
    for m in re.finditer(r'`([a-z0-9_]+)` to `([a-z0-9_]+)`|`([a-z0-9_]+)`', seg):
        if m.group(3):
            keys.append(m.group(3))
            continue
        a = re.match(r'(.*_)(\d+)$', m.group(1))
        b = re.match(r'(.*_)(\d+)$', m.group(2))
        keys += [a.group(1) + str(n) for n in range(int(a.group(2)), int(b.group(2)) + 1)]
    return keys


def expand_n_lists(seg):
    keys = []
    for item in seg.split(';'):
        item = item.strip().rstrip('.')
        if not item:
            continue
        m = re.match(r'([a-z0-9_]+)_N for N = (.*)$', item)
        if not m:
            keys.append(item)
            continue
        for part in m.group(2).split(','):
            part = part.strip()
            r = re.match(r'(\d+) to (\d+)$', part)
            nums = range(int(r.group(1)), int(r.group(2)) + 1) if r else [int(part)]
            keys += ['%s_%d' % (m.group(1), n) for n in nums]
    return keys


STRONG_GAP = re.compile(r'^(: the text |: |: text |: no arguments; | \(| \(shown as | \(default | '
                        r'\(default text | \| | )$')
KEY_THEN_TEXT = re.compile(r'`(?:S\.)?([a-z0-9_]+)`([^`"\n]{0,40}?)"([^"\n]*)"')
# A text of several lines is written as its first line followed by each further line:
# "line one" and, after a line break, "line two".
NEXT_LINE = re.compile(r' and, after a line break, "([^"\n]*)"')
TEXT_THEN_KEY = re.compile(r'"([^"\n]*)"(?: \(|, )(?:catalogue key )?`?(?:S\.)?([a-z0-9_]+)`?[),]')


def with_next_lines(body, m):
    """The quoted text of match m together with the lines that follow it in the source."""
    text, pos = m.group(m.lastindex), m.end()
    while True:
        n = NEXT_LINE.match(body, pos)
        if not n:
            return text
        text, pos = text + '\n' + n.group(1), n.end()


def looks_like_text(t):
    return t and not t.startswith('/') and not t.startswith('assets/') and not t.endswith('.png')


def to_traditional(texts):
    """Converts many texts in one opencc run (one text per line, newlines escaped)."""
    joined = '\n'.join(t.replace('\n', '\u2028') for t in texts)
    try:
        res = subprocess.run(['opencc', '-c', 's2tw'], input=joined.encode('utf-8'),
                             stdout=subprocess.PIPE, check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        die('opencc (Debian package opencc) is needed to seed traditional Chinese: %s' % e)
    out = res.stdout.decode('utf-8').split('\n')
    if len(out) != len(texts):
        die('opencc changed the number of lines')
    return [t.replace('\u2028', '\n') for t in out]


# Word-level choices where a simplified character has several traditional forms.
# The converter already picks 複 (重复, 复制), 並/併, 係/繫/系, 註/注, 製/制 and 賬 as wanted;
# these words take the form usual in Taiwan instead of the converter's.
TW_WORD_FIXES = [('回覆', '回復'), ('發佈', '發布'), ('電臺', '電台')]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('sources')
    ap.add_argument('--out', default=os.path.join(ROOT, 'app/generated/l10n/data'))
    ap.add_argument('--list-missing', action='store_true',
                    help='print the keys that still need a supplement text and stop')
    args = ap.parse_args()

    files = sorted(glob.glob(os.path.join(args.sources, '*.md')))
    texts = {os.path.basename(f): open(f, encoding='utf-8').read() for f in files}
    # The localisation chapter is the one that lists the complete key set.
    core_names = [n for n, t in texts.items() if '*The complete key set*' in t]
    if len(core_names) != 1:
        die('expected one source with the complete key set in ' + args.sources)
    core_name = core_names[0]
    core = texts[core_name]

    keys = [k for k in re.findall(r'`([a-z0-9_]+)`',
                                  section(core, '*The complete key set*', '*zh texts that other '))
            if not k.endswith('_')]
    kset = set(keys)
    if len(keys) != len(kset):
        die('duplicate keys in the key set')
    unread = set(expand_ranges(section(core, 'The 287 keys without an accessor', '**Algorithms**')))

    # Parameterised messages: zh templates, zh_TW templates, accessor argument kinds.
    zh_param, tw_param, arg_kinds = {}, {}, {}
    for m in re.finditer(r'^\| `m\d+` \| `([a-z0-9_]+)` \| (.*?) \| [^|]* \| [^|]* \|$',
                         section(core, '*Parameterised messages.*', '**State and lifecycle**'), re.M):
        zh_param[m.group(1)] = parse_pieces(m.group(2))
    for m in re.finditer(r'^\| ([a-z0-9_]+) \| `MessageLookup\.m\d+` \| \d \| (.*?) \| (same as zh|converted) \|$',
                         section(core, 'The 35 parameterised messages.', '**Edge cases'), re.M):
        tw_param[m.group(1)] = parse_pieces(m.group(2))
    for m in re.finditer(r'^\| `([a-z0-9_]+)` \| `m\d+` \| (.*?) \| .* \|$',
                         core[heading(core, 'Text accessors'):], re.M):
        arg_kinds[m.group(1)] = ','.join('int' if '(integer)' in a else 'text'
                                         for a in re.split(r'\), ', m.group(2)))
    if set(tw_param) != set(zh_param):
        die('parameterised keys differ between the tables')

    # Explicit rows.
    tw_rows, en_rows, zh_explicit = {}, {}, {}
    for m in re.finditer(r'^\| ([a-z0-9_]+) \| "([^"]*)" \| "([^"]*)" \|$',
                         section(core, 'The 16 fixed texts that are not a conversion', 'The 35 parameterised'), re.M):
        zh_explicit[m.group(1)] = m.group(2)
        tw_rows[m.group(1)] = m.group(3)
    for m in re.finditer(r'^\| `([a-z0-9_]+)` \| "([^"]*)" \| (?:"([^"]*)"|no entry) \| [^|]* \|$',
                         section(core, 'The rows that set this catalogue apart', 'Exact forms that are easy'), re.M):
        en_rows[m.group(1)] = m.group(2)
        if m.group(3) is not None:
            zh_explicit.setdefault(m.group(1), m.group(3))
    m = re.search(r'The one key that zh lacks: my_info_account, "([^"]*)"', core)
    tw_rows['my_info_account'] = m.group(1)
    left_simplified = set(expand_n_lists(section(core, 'Texts left in simplified characters', 'The 16 fixed texts')
                                         .split(':', 1)[1]))

    # Fixed zh texts: the localisation chapter first, then what the screens quote.
    ranked = collections.defaultdict(list)
    core_zh = core[:heading(core, 'Traditional Chinese texts')]
    for rank, (name, body) in enumerate([(core_name, core_zh)] + [(n, t) for n, t in texts.items() if n != core_name]):
        prio = 0 if rank == 0 else 2
        for m in KEY_THEN_TEXT.finditer(body):
            if m.group(1) in kset and STRONG_GAP.match(m.group(2)) and looks_like_text(m.group(3)):
                ranked[m.group(1)].append((prio, with_next_lines(body, m)))
        if rank:
            for m in TEXT_THEN_KEY.finditer(body):
                if m.group(2) in kset and looks_like_text(m.group(1)):
                    ranked[m.group(2)].append((prio + 1, m.group(1)))
    for k, t in zh_explicit.items():
        ranked[k].append((1, t))
    # Visibility names: a table of texts followed by the sentence naming their keys in row order.
    for body in texts.values():
        for m in re.finditer(r'\| showType \| Text \|[^\n]*\n((?:\|[^\n]*\n)+)\nThe texts are the catalogue texts ([^\n]*?) \(', body):
            names = re.findall(r'^\| \d+ \| "([^"]*)" \|', m.group(1), re.M)
            vkeys = re.findall(r'`([a-z0-9_]+)`', m.group(2))
            if len(names) != len(vkeys):
                die('visibility table and its keys differ in length')
            for k, t in zip(vkeys, names):
                ranked[k].append((2, t))

    supplement = catalogue_io.read(os.path.join(HERE, 'zh_supplement.tsv'))
    zh, conflicts = {}, []
    for k in keys:
        if k == 'my_info_account':
            continue
        if k in zh_param:
            zh[k] = zh_param[k]
            continue
        cands = ranked.get(k)
        if not cands:
            if k not in supplement:
                if args.list_missing:
                    print(k)
                    continue
                die('no text for %s (add it to zh_supplement.tsv)' % k)
            zh[k] = supplement[k]
            continue
        if k in supplement:
            die('%s has a source text; remove it from zh_supplement.tsv' % k)
        best = min(p for p, _ in cands)
        votes = collections.Counter(t for p, t in cands if p == best)
        zh[k] = votes.most_common(1)[0][0]
        if len(set(t for _, t in cands)) > 1:
            conflicts.append((k, sorted(set(t for _, t in cands)), zh[k]))
    if args.list_missing:
        return
    extra = set(supplement) - kset
    if extra:
        die('unknown keys in zh_supplement.tsv: %s' % sorted(extra))

    # zh_TW: conversion, then the left-as-simplified list, the rewritten rows and the functions.
    order = [k for k in keys if k in zh]
    converted = to_traditional([zh[k] for k in order])
    tw = {}
    for k, t in zip(order, converted):
        for a, b in TW_WORD_FIXES:
            t = t.replace(a, b)
        if len(t) != len(zh[k]):
            die('conversion changed the length of %s' % k)
        tw[k] = t
    for k in left_simplified:
        tw[k] = zh[k]
    tw.update(tw_rows)
    tw.update(tw_param)

    en = dict(zh)
    en.update(en_rows)

    for name, cat in (('zh', zh), ('zh_TW', tw), ('en', en)):
        catalogue_io.write(os.path.join(args.out, name + '.tsv'), cat)
    with open(os.path.join(args.out, 'accessors.tsv'), 'w', encoding='utf-8') as f:
        f.write('# key\targument kinds (empty: plain accessor)\n')
        for k in sorted(kset - unread, key=lambda s: s.encode()):
            f.write('%s\t%s\n' % (k, arg_kinds.get(k, '')))

    for k, all_texts, chosen in conflicts:
        print('note: %s has several source texts %s, chose %r' % (k, all_texts, chosen), file=sys.stderr)
    print('harvest: %d keys, %d zh, %d zh_TW, %d en, %d accessors, %d from the supplement'
          % (len(keys), len(zh), len(tw), len(en), len(kset - unread),
             sum(1 for k in zh if k in supplement)))


if __name__ == '__main__':
    main()
