// What the frame program's status pages show of its application.
#pragma once

// Installs the frame program's data of the status pages (setStatusPageData).
void installMainStatusPageData();
