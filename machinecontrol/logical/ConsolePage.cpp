#include "machinecontrol/logical/ConsolePage.h"

#include <cstdio>
#include <cstdlib>

#include "api/cpi/FrFeature.h"
#include "frame/runtime/MenuTree.h"

namespace mcpage {

bool readInput(CConsoleIO& console, const std::string& prompt, char (&text)[kChoiceSize]) {
    text[0] = '\0';
    if (!console.getString(prompt.c_str(), text, sizeof text)) return false;
    text[kChoiceSize - 1] = '\0';
    return true;
}

int numberOf(const char* text) { return int(std::strtol(text, nullptr, 10)); }

int readChoice(CConsoleIO& console, const std::string& prompt) {
    char text[kChoiceSize];
    if (!readInput(console, prompt, text)) return kExitKey;
    switch (text[0]) {
        case 'x':
        case 'X': return 'x';
        case 'f':
        case 'F': return 'f';
        case 's':
        case 'S': return 's';
        default: return numberOf(text);
    }
}

std::string exitEntry() { return " [x] Exit (" + std::to_string(kExitKey) + ")\n"; }

bool runTestPage(CConsoleIO& console, const CFrFeatureBase& object, const std::string& head,
                 const std::function<int()>& choose, const std::function<void()>& flags,
                 const std::function<void()>& show) {
    for (;;) {
        console.print(head.c_str());
        object.printIdentity(console);
        console.print("Tests:\n");
        console.print((" [F] Debug Flags   [S] Show         " + exitEntry()).c_str());
        switch (choose()) {
            case 'x': return true;
            case 'f':
                flags();
                console.print("\n");
                break;
            case 's':
                show();
                console.print("\n");
                break;
            default: break;
        }
    }
}

std::string identityLine(const CFrFeatureBase& object) {
    char id[48];
    std::snprintf(id, sizeof id, "Device ID: 0x%x  FrameID: ", object.getDID().getIDValue());
    std::string text = id;
    const CFrameID& fid = object.getFrameID();
    const uint16_t depth = fid.mDepth < kFrameIDTiers ? fid.mDepth : kFrameIDMaxDepth;
    for (uint16_t t = 0; t <= depth; ++t) {
        if (t) text += ".";
        text += std::to_string(fid.mTier[t]);
    }
    return text + "\n";
}

}  // namespace mcpage
