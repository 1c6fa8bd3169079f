#!/usr/bin/env python3
"""tools/load and tools/test-loop: --help prints the usage and starts nothing;
an option without its value stops with a message and starts nothing. A
stress-ng of the test's own, first on PATH, records every start."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1])


def expect(condition, what, output):
    if not condition:
        print(f"FAIL: {what}\n{output}")
        sys.exit(1)


with tempfile.TemporaryDirectory() as folder:
    marker = os.path.join(folder, 'started')
    fake = os.path.join(folder, 'stress-ng')
    with open(fake, 'w') as f:
        f.write(f'#!/bin/sh\necho "$@" >> {marker}\n')
    os.chmod(fake, 0o755)
    env = dict(os.environ, PATH=folder + os.pathsep + os.environ['PATH'])

    cases = [
        # (command, status, text the output holds)
        (['tools/load', '--help'], 0, 'Usage: tools/load'),
        (['tools/load', '-h'], 0, 'Usage: tools/load'),
        (['tools/load', '--cpus'], 2, '--cpus needs a list'),
        (['tools/load', '--cpus', '--help'], 2, '--cpus needs a list'),
        (['tools/load', '--cpus', 'none', 'true'], 2, 'no processor list'),
        (['tools/test-loop', '--help'], 0, 'Usage: tools/test-loop'),
        (['tools/test-loop', '--tree'], 2, '--tree needs a value'),
        (['tools/test-loop', '-R'], 2, '-R needs a value'),
        (['tools/test-loop', '--no-such-option'], 2, 'unknown option --no-such-option'),
    ]
    for command, status, text in cases:
        p = subprocess.run(command, cwd=ROOT, env=env, capture_output=True, text=True, timeout=120)
        out = p.stdout + p.stderr
        expect(p.returncode == status, f'{command} ends with {status}, not {p.returncode}', out)
        expect(text in out, f'{command} says "{text}"', out)
        expect(not os.path.exists(marker), f'{command} starts no load', out)

    # The load itself still starts: the fake records its stressors. The
    # command waits for that record, as the load is stopped when it ends and
    # a busy machine may not have run the fake yet.
    wait = f'for i in $(seq 600); do [ -e {marker} ] && exit 0; sleep 0.1; done; exit 1'
    p = subprocess.run(['tools/load', 'sh', '-c', wait], cwd=ROOT, env=env, capture_output=True, text=True,
                       timeout=120)
    expect(p.returncode == 0, 'tools/load runs its command beside the load, which starts stress-ng', p.stdout + p.stderr)
    expect(os.path.exists(marker) and '--cpu' in open(marker).read(), 'tools/load starts stress-ng', p.stdout + p.stderr)
print('ok')
