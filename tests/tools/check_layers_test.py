#!/usr/bin/env python3
"""tools/check-layers: the tree passes; an include that points up fails with
the file, the line, the include and the rule, whether written "dir/x.h",
<dir/x.h>, "../dir/x.h" or "sub/x.h" beside the includer; system headers and
allowed relative includes pass; a USES entry that points up or names no
library fails the table itself."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1])
CHECK = os.path.join(ROOT, 'tools', 'check-layers')


def run(tree):
    p = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def copy_tree(dest):
    keep = ('cmake', 'platform', 'sim', 'api', 'nv', 'hal', 'emem', 'config', 'suite', 'devices', 'machinecontrol',
            'stillstore', 'transitions', 'features', 'frame', 'renova')
    for name in keep:
        shutil.copytree(os.path.join(ROOT, name), os.path.join(dest, name))


def expect(condition, what, output):
    if not condition:
        print(f"FAIL: {what}\n{output}")
        sys.exit(1)


code, out = run(ROOT)
expect(code == 0, 'the tree follows the layer table', out)

cases = [
    # (file to change, line to add, expected text in the report; none: it passes)
    ('api/cpi/FrameMsg.cpp', '#include "features/me/FrFeatureME.h"\n',
     ['api/cpi/FrameMsg.cpp:1: includes "features/me/FrFeatureME.h" of library features',
      'rule: cpi may use only platform runtime']),
    ('hal/MainHal.cpp', '#include "frame/mainframe/api/SysManage/SysResourceMgr.h"\n',
     ['hal/MainHal.cpp:1: includes "frame/mainframe/api/SysManage/SysResourceMgr.h" of library sysmanage',
      'rule: hal may use only']),
    # The include path is the root: an angle include of a file of the tree is the project's own.
    ('api/cpi/FrameMsg.cpp', '#include <features/me/FrFeatureME.h>\n',
     ['api/cpi/FrameMsg.cpp:1: includes <features/me/FrFeatureME.h> of library features',
      'rule: cpi may use only platform runtime']),
    # Relative to the including file's folder.
    ('emem/AdtParam.cpp', '#include <vector>\n#include "../features/me/FrFeatureME.h"\n',
     ['emem/AdtParam.cpp:2: includes "../features/me/FrFeatureME.h" (features/me/FrFeatureME.h) of library features',
      'rule: emem may use only']),
    # Beside the includer before the root: hal/ names hal/model/, the library above it.
    ('hal/MainHal.cpp', '#include "model/HalCalc.h"\n',
     ['hal/MainHal.cpp:1: includes "model/HalCalc.h" (hal/model/HalCalc.h) of library halmodel',
      'rule: hal may use only']),
    # A single file that a lower row takes from main's folder follows that row, its header too.
    ('frame/HttpServer.cpp', '#include "frame/CorvantaFrame.h"\n',
     ['frame/HttpServer.cpp:1: includes "frame/CorvantaFrame.h" of library frame',
      'rule: frameplatform may use only']),
    ('frame/StatusPages.h', '#include "frame/mainframe/api/SysManage/SysResourceMgr.h"\n',
     ['frame/StatusPages.h:1: includes "frame/mainframe/api/SysManage/SysResourceMgr.h" of library sysmanage',
      'rule: frameplatform may use only']),
    ('renova/RenovaFrame.cpp', '#include "frame/DebugMenus.h"\n',
     ['renova/RenovaFrame.cpp:1: includes "frame/DebugMenus.h" of library frame', 'rule: renovaframe may use only']),
    # System headers and a relative include of an allowed library pass.
    ('features/me/BusLocks.cpp',
     '#include <vector>\n#include <pugixml.hpp>\n#include <gtest/gtest.h>\n#include "../../emem/AdtParam.h"\n'
     '#include <emem/AdtParam.h>\n', None),
]
for path, line, wanted in cases:
    with tempfile.TemporaryDirectory() as tree:
        copy_tree(tree)
        target = os.path.join(tree, path)
        with open(target) as f:
            text = f.read()
        with open(target, 'w') as f:
            f.write(line + text)
        code, out = run(tree)
        if wanted is None:
            expect(code == 0, f'the includes added to {path} pass', out)
            continue
        expect(code == 1, f'an upward include in {path} fails', out)
        for w in wanted:
            expect(w in out, f'the report names "{w}"', out)

with tempfile.TemporaryDirectory() as tree:
    copy_tree(tree)
    table = os.path.join(tree, 'cmake', 'Layers.cmake')
    with open(table) as f:
        text = f.read()
    with open(table, 'w') as f:
        f.write(text.replace('frame_layer(sim FOLDERS sim USES platform)', 'frame_layer(sim FOLDERS sim USES platform hal)'))
    code, out = run(tree)
    expect(code == 1 and 'sim uses hal, which is not below it' in out, 'a USES entry that points up fails', out)

print(f'CheckLayers: {len(cases) + 2} cases passed')
