#!/usr/bin/env python3
"""The update program's symbols name none of the switcher application's
classes: the resource manager, the start-up object, the HAL, the M/E, the
master E-MEM, the system configuration, the file operations manager and the
image-store link. nm reads the program; a class that is referred to but not
defined counts too."""
import re
import subprocess
import sys

FORBIDDEN = ['CSysResourceMgr', 'CStartupObject', 'CMainHal', 'CFrFeatureME', 'CFrFeatureMasterEMem',
             'CSystemConfig', 'CFileOpsManager', 'CImageStoreLink']

program = sys.argv[1]
listing = subprocess.run(['nm', '-C', program], capture_output=True, text=True, check=True).stdout
symbols = [line.split(' ', 2)[-1] for line in listing.splitlines()]
if len(symbols) < 1000:
    print(f'FAIL: {program} lists only {len(symbols)} symbols')
    sys.exit(1)
found = {}
for name in FORBIDDEN:
    pattern = re.compile(r'\b' + name + r'\b')
    hits = [s for s in symbols if pattern.search(s)]
    if hits:
        found[name] = hits
for name, hits in found.items():
    print(f'FAIL: {program} holds {len(hits)} symbol(s) of {name}, e.g. {hits[0]}')
if found:
    sys.exit(1)
print(f'RenovaLink: {len(symbols)} symbols, none of {len(FORBIDDEN)} application classes')
