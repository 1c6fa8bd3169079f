// The E-MEM level group of an M/E: the levels that the M/E's E-MEM
// registers recall. The external DPM's M/E feature embeds one.
#pragma once

class CMEGroup {};
