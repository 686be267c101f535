#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lists the longest function bodies of C++ sources, by line count.

    bench/function_lengths.py shell app [--top 15]

A function is a definition that starts at the left margin (not a namespace,
class or struct) and runs to the brace that closes it; its length counts
from the line of its name to the closing brace. Braces in strings, character
literals and comments are skipped.
"""
import argparse
import os
import re

SKIP = re.compile(r'^(namespace|class|struct|enum|union|extern|template\s*<[^>]*>\s*(class|struct))\b')


def strip(line, in_comment):
    out, i = [], 0
    while i < len(line):
        if in_comment:
            end = line.find('*/', i)
            if end < 0:
                return ''.join(out), True
            i, in_comment = end + 2, False
            continue
        c = line[i]
        if line.startswith('//', i):
            break
        if line.startswith('/*', i):
            in_comment, i = True, i + 2
            continue
        if line.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', line[i:])
            if m:
                end = line.find(')' + m.group(1) + '"', i)
                i = len(line) if end < 0 else end + len(m.group(1)) + 2
                continue
        if c in '"\'':
            j = i + 1
            while j < len(line) and line[j] != c:
                j += 2 if line[j] == '\\' else 1
            i = j + 1
            continue
        out.append(c)
        i += 1
    return ''.join(out), in_comment


def functions(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        lines = f.read().split('\n')
    result, depth, start, name, in_comment, head = [], 0, None, None, False, []
    for n, raw in enumerate(lines, 1):
        code, in_comment = strip(raw, in_comment)
        if depth == 0 or (start is None and depth > 0 and name is None):
            pass
        if start is None and code[:1] not in ('', ' ', '\t', '#', '}') and '(' in code and not SKIP.match(code):
            head = [code]
            name, start = re.sub(r'\s+', ' ', code.split('(')[0]).strip().split(' ')[-1], n
            base = depth
        for ch in code:
            if ch == '{':
                depth += 1
            elif ch == '}':
                depth -= 1
                if start is not None and depth == base:
                    result.append((n - start + 1, name, path, start))
                    start = None
        if start is not None and depth == base and code.rstrip().endswith(';'):
            start = None  # a declaration, not a definition
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('dirs', nargs='+')
    ap.add_argument('--top', type=int, default=15)
    a = ap.parse_args()
    found = []
    for d in a.dirs:
        for root, _, files in os.walk(d):
            for f in files:
                if f.endswith(('.cpp', '.h')):
                    found += functions(os.path.join(root, f))
    found.sort(reverse=True)
    for length, name, path, line in found[:a.top]:
        print(f'{length:5d}  {name}  {path}:{line}')


if __name__ == '__main__':
    main()
