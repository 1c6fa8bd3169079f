/*
 * Reads a feature choice from the console and returns it as a number, giving 0 after a failed read
 * and the exit choice for x.
 */
#include "transitions/PromptSelectFeature.h"

#include <cstdlib>

#include "frame/runtime/MenuTree.h"

namespace {

constexpr int kExitChoice = 120;

}  // namespace

int promptSelectFeature(CConsoleIO& console, bool* ok) {
    char answer[4] = {};
    const bool read = console.getString("Select Feature", answer, sizeof answer);
    if (ok) *ok = read;
    if (!read) return 0;
    if (answer[0] == 'x' || answer[0] == 'X') return kExitChoice;
    return static_cast<int>(std::strtol(answer, nullptr, 10));
}
