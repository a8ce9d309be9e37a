"""Reading and writing the catalogue data files.

One entry per line: key, a tab, the text. In the text, backslash escapes stand for a line
break (\\n), a tab (\\t) and a backslash (\\\\); {1} and {2} are the arguments of a
parameterised message. Lines starting with # and empty lines are ignored.
"""


def unescape(s):
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == '\\':
            if i + 1 >= len(s):
                raise ValueError('dangling backslash')
            n = s[i + 1]
            out.append({'n': '\n', 't': '\t', '\\': '\\'}.get(n))
            if out[-1] is None:
                raise ValueError('unknown escape \\' + n)
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def escape(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')


def read(path, errors=None):
    """Returns {key: text}; problems go to `errors` (a list) or raise ValueError."""
    result = {}
    with open(path, encoding='utf-8') as f:
        for no, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            try:
                key, text = line.split('\t', 1)
                text = unescape(text)
                if key in result:
                    raise ValueError('duplicate key ' + key)
            except ValueError as e:
                msg = '%s:%d: %s' % (path, no, e)
                if errors is None:
                    raise ValueError(msg)
                errors.append(msg)
                continue
            result[key] = text
    return result


def write(path, catalogue):
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        for key in sorted(catalogue, key=lambda s: s.encode()):
            f.write('%s\t%s\n' % (key, escape(catalogue[key])))
