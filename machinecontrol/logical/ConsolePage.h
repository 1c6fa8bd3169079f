// What the machine-control console pages share: how a page reads its
// choice and the identity line their status lines begin with. The pages run
// on the console or telnet thread that opened them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class CConsoleIO;
class CFrFeatureBase;

namespace mcpage {

// The exit key, shown with its character code: typing 120 leaves too.
constexpr int kExitKey = 'x';
// A choice is read into this many characters, its NUL included.
constexpr size_t kChoiceSize = 4;

// Prompts and reads one input; false when it can no longer be read (the
// session is gone), which ends the page as the exit key does.
bool readInput(CConsoleIO& console, const std::string& prompt, char (&text)[kChoiceSize]);
// The number the text reads as; 0 when it is none.
int numberOf(const char* text);
// 'x', 'f' or 's' for a first character x, f or s in either case, else the
// number the input reads as; kExitKey when the input cannot be read.
int readChoice(CConsoleIO& console, const std::string& prompt);

// " [x] Exit (120)\n"
std::string exitEntry();

// The test page of a machine and of a mapper: the head, the object's own
// identity, "Tests:" and the menu of F, S and the exit key, then the choice;
// f and s run their page and a line end, anything else shows it again,
// until x. True.
bool runTestPage(CConsoleIO& console, const CFrFeatureBase& object, const std::string& head,
                 const std::function<int()>& choose, const std::function<void()>& flags,
                 const std::function<void()>& show);
// "Device ID: 0x<hex>  FrameID: <tier 0>.<tier 1>...<tier depth>\n"
std::string identityLine(const CFrFeatureBase& object);

}  // namespace mcpage
