#include "emem/RegParamTemplates.h"

#include <iostream>

thread_local CRegisterTarget gRegStreamContext;

namespace regparam {

void reportBaseLearn() { std::cout << "Error: reached CRegParamBaseTemplate<>::learnRegister()!" << std::endl; }

void reportOutranger(uint16_t pid, double value, double factoryDefault)
{
    paramtrace::CLine line;
    line.addf("PID %u Outranger %g->%g", static_cast<unsigned>(pid), value, factoryDefault);
    line.print();
}

}  // namespace regparam
