// The program's build identity: software version, build date and build
// time, as the compiler stamps them ("Dec  4 2009", "09:47:07"). Global
// texts so that start-up lines, status pages and tests read one source.
#pragma once

extern const char* gSoftwareVersionText;
extern const char* gBuildDateText;
extern const char* gBuildTimeText;
