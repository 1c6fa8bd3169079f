// What the chassis's console pages use of the application.
#pragma once

// Installs the frame's side of the chassis's Debug pages; the frame does so
// when it is made.
void installChassisPageLinks();
