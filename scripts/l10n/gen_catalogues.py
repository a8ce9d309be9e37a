#!/usr/bin/env python3
"""Build step: checks the committed catalogue data and generates the lookup tables and the
`S` accessors from it.

    gen_catalogues.py --data app/generated/l10n/data --out BUILD/generated/l10n

Exits non-zero (failing the build) when the data break the catalogue rules: the key set and
its size, the one key the zh catalogue lacks, the key format, the same placeholders for a key
in every locale, and the accessor list (its size, the number taking arguments, argument
counts matching the texts).
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogue_io  # noqa: E402

LOCALES = ('zh', 'zh_TW', 'en')
KEY_COUNT = 1559
PARAMETERISED_COUNT = 97
ACCESSOR_COUNT = 1286
ACCESSORS_WITH_ARGUMENTS = 90
# Keys each catalogue lacks.
GAPS = {'zh': {'my_info_account'}, 'zh_TW': set(), 'en': set()}
KEY_RE = re.compile(r'^[a-z][a-z0-9]*(_[a-z0-9]+)*$')
KEY_MAX = 45
PLACEHOLDER_RE = re.compile(r'\{(\d+)\}')
CXX_KEYWORDS = set('''alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new
noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union unsigned using
virtual void volatile wchar_t while xor xor_eq load current of maybeOf setScope'''.split())


def placeholders(text):
    return sorted(set(int(n) for n in PLACEHOLDER_RE.findall(text)))


def split_template(text):
    """'关注{1}  帖子{2}' -> ['关注', 1, '  帖子', 2]"""
    parts, pos = [], 0
    for m in PLACEHOLDER_RE.finditer(text):
        if m.start() > pos:
            parts.append(text[pos:m.start()])
        parts.append(int(m.group(1)))
        pos = m.end()
    if pos < len(text):
        parts.append(text[pos:])
    return parts


def literal(text, prefix='u'):
    """A C++ string literal of the text, plain ASCII: other characters as universal character
    names, control characters as octal escapes (a UCN may not name them)."""
    out = []
    for ch in text:
        o = ord(ch)
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif o < 0x20 or o == 0x7f:
            out.append('\\%03o' % o)
        elif o < 0x7f:
            out.append(ch)
        elif o > 0xFFFF:
            out.append('\\U%08x' % o)
        else:
            out.append('\\u%04x' % o)
    return prefix + '"' + ''.join(out) + '"'


def u16(text):
    return literal(text, 'u')


def utf16_length(text):
    return len(text.encode('utf-16-le')) // 2


def argument_count(text):
    """The highest argument a text inserts, by the lookup's own rule: only {1} and {2} are
    placeholders; any other brace is literal text."""
    highest = 0
    for i, c in enumerate(text):
        if c == '{' and text[i + 1:i + 3] in ('1}', '2}'):
            highest = max(highest, int(text[i + 1]))
    return highest


def qstr(text):
    """Argument of QStringLiteral, which adds the u prefix itself."""
    return literal(text, '')


def load(data_dir, errors):
    cats = {}
    for loc in LOCALES:
        cats[loc] = catalogue_io.read(os.path.join(data_dir, loc + '.tsv'), errors)
    accessors = {}
    with open(os.path.join(data_dir, 'accessors.tsv'), encoding='utf-8') as f:
        for no, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            key, _, kinds = line.partition('\t')
            kinds = [k for k in kinds.split(',') if k]
            if key in accessors:
                errors.append('accessors.tsv:%d: duplicate accessor %s' % (no, key))
            if any(k not in ('int', 'text') for k in kinds):
                errors.append('accessors.tsv:%d: unknown argument kind in %r' % (no, line))
            accessors[key] = kinds
    return cats, accessors


def check(cats, accessors, errors):
    all_keys = set()
    for loc in LOCALES:
        all_keys |= set(cats[loc])
    if len(all_keys) != KEY_COUNT:
        errors.append('the catalogues hold %d keys, expected %d' % (len(all_keys), KEY_COUNT))
    for loc in LOCALES:
        missing = all_keys - set(cats[loc])
        if missing != GAPS[loc]:
            errors.append('%s lacks %s, expected it to lack exactly %s'
                          % (loc, sorted(missing), sorted(GAPS[loc])))
    for key in sorted(all_keys):
        if not KEY_RE.match(key) or len(key) > KEY_MAX:
            errors.append('bad key %r' % key)
        shapes = {loc: placeholders(cats[loc][key]) for loc in LOCALES if key in cats[loc]}
        if len(set(map(tuple, shapes.values()))) != 1:
            errors.append('placeholders of %s differ between locales: %s' % (key, shapes))
            continue
        shape = next(iter(shapes.values()))
        if shape and shape != list(range(1, len(shape) + 1)):
            errors.append('placeholders of %s are not {1}..{n}: %s' % (key, shape))
        if len(shape) > 2:
            errors.append('%s takes more than two arguments' % key)
    parameterised = [k for k in all_keys if placeholders(cats['en'].get(k, cats['zh_TW'].get(k, '')))]
    if len(parameterised) != PARAMETERISED_COUNT:
        errors.append('%d parameterised messages, expected %d' % (len(parameterised), PARAMETERISED_COUNT))
    if len(accessors) != ACCESSOR_COUNT:
        errors.append('%d accessors, expected %d' % (len(accessors), ACCESSOR_COUNT))
    with_args = [k for k, kinds in accessors.items() if kinds]
    if len(with_args) != ACCESSORS_WITH_ARGUMENTS:
        errors.append('%d accessors take arguments, expected %d' % (len(with_args), ACCESSORS_WITH_ARGUMENTS))
    for key, kinds in accessors.items():
        if key in CXX_KEYWORDS:
            errors.append('accessor %s cannot be a C++ member name' % key)
        if any(key not in cats[loc] for loc in LOCALES):
            errors.append('accessor %s is not in every catalogue' % key)
            continue
        if len(placeholders(cats['en'][key])) != len(kinds):
            errors.append('accessor %s takes %d arguments but its text has %d'
                          % (key, len(kinds), len(placeholders(cats['en'][key]))))


def write_if_changed(path, content):
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            if f.read() == content:
                return
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(content)


def generate(cats, accessors, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    ordered = sorted(accessors, key=lambda s: s.encode())
    head = ['// Generated from app/generated/l10n/data by scripts/l10n/gen_catalogues.py; do not edit.',
            '#pragma once', '', '#include <QString>', '', 'class QWidget;', 'struct ToolkitLocale;', '',
            '// The catalogued texts of the current locale: one accessor per message key that the',
            '// program reads. An S holds nothing itself; every object answers for the locale that',
            '// is current at the moment of the call.',
            'class S {', 'public:',
            '  // Registers the catalogue of the locale and makes its name the current one.',
            '  static S *load(const ToolkitLocale &locale);',
            '  // The S of the latest load (before the first load, an S giving the default texts).',
            '  static S *current();',
            '  // The S held by the nearest localisation scope at or above the widget, or nullptr.',
            '  static S *maybeOf(const QWidget *widget);',
            '  static S *of(const QWidget *widget);',
            '  // Makes the widget a localisation scope holding the given S (nullptr removes it).',
            '  static void setScope(QWidget *scope, S *s);', '']
    body = ['// Generated from app/generated/l10n/data by scripts/l10n/gen_catalogues.py; do not edit.',
            '#include "l10n/s.h"', '', '#include "app/generated/intl.h"', '',
            '#include <QStringList>', '']
    for key in ordered:
        kinds = accessors[key]
        default = cats['en'][key]
        if not kinds:
            head.append('  QString %s() const;' % key)
            body.append('QString S::%s() const {\n  return Intl::message(QStringLiteral(%s), QStringLiteral("%s"), {});\n}\n'
                        % (key, qstr(default), key))
            continue
        params = ', '.join(('qint64 a%d' if k == 'int' else 'const QString &a%d') % (i + 1)
                           for i, k in enumerate(kinds))
        head.append('  QString %s(%s) const;' % (key, params))
        lines = ['QString S::%s(%s) const {' % (key, params)]
        for i, k in enumerate(kinds):
            lines.append('  const QString s%d = %s;' % (i + 1, ('QString::number(a%d)' if k == 'int' else 'a%d') % (i + 1)))
        pieces = []
        for part in split_template(default):
            pieces.append('s%d' % part if isinstance(part, int) else 'QStringView(%s)' % u16(part))
        lines.append('  QString fallback;')
        for p in pieces:
            lines.append('  fallback += %s;' % p)
        lines.append('  return Intl::message(fallback, QStringLiteral("%s"), QStringList{%s});'
                     % (key, ', '.join('s%d' % (i + 1) for i in range(len(kinds)))))
        lines.append('}\n')
        body.extend(lines)
    head += ['};', '']
    tables = ['// Generated from app/generated/l10n/data by scripts/l10n/gen_catalogues.py; do not edit.',
              '#include "app/generated/catalogue_tables.h"', '', 'namespace catalogue_tables {', '']
    for loc in LOCALES:
        ident = loc.replace('-', '_')
        # The keys (ASCII) in one array and the texts in another, each ending in a zero, and the
        # entries as offsets into them: the tables hold no pointer, so loading the program
        # relocates none of them, and a lookup reads the keys and only the texts it returns.
        keys, texts, entries, key_at, text_at = [], [], [], 0, 0
        for key in sorted(cats[loc], key=lambda s: s.encode()):
            text = cats[loc][key]
            keys.append('    "%s\\0"' % key)
            texts.append('    %s u"\\0"' % u16(text))
            entries.append('    {%d, %d, %d, %d},' % (key_at, text_at, utf16_length(text), argument_count(text)))
            key_at += len(key.encode('ascii')) + 1
            text_at += utf16_length(text) + 1
        for kind, ctype, lines, size in (('keys', 'char', keys, key_at + 1), ('texts', 'char16_t', texts, text_at + 1)):
            tables.append('static const %s %s_%s[] =' % (ctype, ident, kind))
            tables.extend(lines)
            tables[-1] += ';'
            tables.append('static_assert(sizeof(%s_%s) == %d * sizeof(%s), "offsets out of step");'
                          % (ident, kind, size, ctype))
        tables.append('static const CatalogueEntry %s_entries[] = {' % ident)
        tables.extend(entries)
        tables.append('};')
        tables.append('const CatalogueData %s = {%s_keys, %s_texts, %s_entries, %d};'
                      % (ident, ident, ident, ident, len(cats[loc])))
        tables.append('')
    tables.append('}  // namespace catalogue_tables')
    tables.append('')
    write_if_changed(os.path.join(out_dir, 's.h'), '\n'.join(head))
    write_if_changed(os.path.join(out_dir, 's_accessors.cpp'), '\n'.join(body))
    write_if_changed(os.path.join(out_dir, 'catalogue_tables.cpp'), '\n'.join(tables))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--data', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--check-only', action='store_true')
    args = ap.parse_args()
    errors = []
    cats, accessors = load(args.data, errors)
    if not errors:
        check(cats, accessors, errors)
    if errors:
        for e in errors:
            print('catalogue error: ' + e, file=sys.stderr)
        sys.exit(1)
    if not args.check_only:
        generate(cats, accessors, args.out)


if __name__ == '__main__':
    main()
