#!/usr/bin/env python3
"""Registers a GoogleTest program's tests with CTest in groups.

    gtest_groups.py <program> <out.cmake> <group size> <working dir> <timeout>

Lists the program's tests (--gtest_list_tests) and writes a CTest file with
one test per group: up to <group size> tests of one test suite, run in one
process with an explicit --gtest_filter. A process per test costs more than
most tests do (start-up, static objects, the sanitizers' set-up and exit
checks); grouping by suite keeps a group's tests the ones that share a
fixture. A group is named by its suite ("Suite.*"), by its one test when it
holds one, or "Suite.* (k/n)" when the suite is split. Group size 1 gives the
one-test-per-process registration.
"""
import os
import subprocess
import sys


def list_tests(program):
    out = subprocess.run([program, '--gtest_list_tests'], capture_output=True, text=True, timeout=120,
                         check=True).stdout
    suites, current = [], None
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(' '):
            name = line.split('#', 1)[0].strip()
            current = (name, [])
            suites.append(current)
        elif current is not None:
            test = line.split('#', 1)[0].strip()
            if not test.startswith('DISABLED_') and not current[0].startswith('DISABLED_'):
                current[1].append(current[0] + test)
    return [(s, t) for s, t in suites if t]


def bracket(text):
    """A CMake bracket argument that no test name can end early."""
    level = 1
    while (']' + '=' * level + ']') in text:
        level += 1
    return '[' + '=' * level + '[' + text + ']' + '=' * level + ']'


def main():
    program, out_path, size, workdir, timeout = sys.argv[1:6]
    size = max(1, int(size))
    lines = []
    for suite, tests in list_tests(program):
        chunks = [tests[i:i + size] for i in range(0, len(tests), size)]
        for k, chunk in enumerate(chunks, 1):
            if len(chunk) == 1:
                name = chunk[0]
            elif len(chunks) == 1:
                name = suite + '*'
            else:
                name = f'{suite}* ({k}/{len(chunks)})'
            lines.append(f'add_test({bracket(name)} {bracket(program)} '
                         f'{bracket("--gtest_filter=" + ":".join(chunk))})')
            lines.append(f'set_tests_properties({bracket(name)} PROPERTIES WORKING_DIRECTORY {bracket(workdir)} '
                         f'TIMEOUT {timeout})')
    tmp = out_path + '.tmp'
    with open(tmp, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    os.replace(tmp, out_path)


if __name__ == '__main__':
    main()
