// The software-update program.
#include "renova/RenovaMain.h"

int main() { return renovaMain(); }
