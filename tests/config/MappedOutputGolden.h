// The factory mapping of the 54 outputs as the panels and files know it, and
// the element a fresh configuration stores for each of outputs 1 to 48.
#pragma once

#include <cstdint>
#include <string>

namespace golden {

// Holds the expected output mapping as plain data and builds from it the XML text of a fresh
// configuration's outputs. The origin decides how value is read: as a source number for 0, as an
// aux bus index for 1. sideA is the side the output shows, while sideAOfPair is the flag kept for
// its pair; the two differ for output 8, which shows side A although its flag is false. Neither
// flag goes into the XML text.
struct MappedOutputRow {
    int16_t origin;
    int32_t value;
    bool sideA;
    bool sideAOfPair;
    const char* name;
};

// Output n is row n - 1; every output is of suite 0; 49 on are read-only.
inline const MappedOutputRow kMappedOutputs[54] = {
    {0, 225, true, true, "Program"},       {0, 226, true, false, "PgmPst B"},
    {0, 227, true, true, "PgmPst C"},      {0, 228, true, false, "PgmPst D"},
    {0, 229, true, true, "PgmPst Pvw"},    {0, 230, true, false, "PgmPst Pvw 2"},
    {1, 0, true, true, "Aux 1"},           {1, 0, true, false, "Aux 1"},
    {1, 1, true, true, "Aux 2"},           {1, 1, true, false, "Aux 2"},
    {1, 2, true, true, "Aux 3"},           {1, 2, true, false, "Aux 3"},
    {0, 201, true, true, "M/E 1 Pgm"},     {0, 202, true, false, "M/E 1 B"},
    {0, 203, true, true, "M/E 1 C"},       {0, 204, true, false, "M/E 1 D"},
    {0, 205, true, true, "M/E 1 Pvw"},     {0, 206, true, false, "M/E 1 Pvw 2"},
    {1, 3, true, true, "Aux 4"},           {1, 3, true, false, "Aux 4"},
    {1, 4, true, true, "Aux 5"},           {1, 5, true, false, "Aux 6"},
    {1, 6, true, true, "Aux 7"},           {2, 0, true, false, "Preview"},
    {0, 207, true, true, "M/E 2 Pgm"},     {0, 208, true, false, "M/E 2 B"},
    {0, 209, true, true, "M/E 2 C"},       {0, 210, true, false, "M/E 2 D"},
    {0, 211, true, true, "M/E 2 Pvw"},     {0, 212, true, false, "M/E 2 Pvw 2"},
    {1, 7, true, true, "Aux 8"},           {1, 8, true, false, "Aux 9"},
    {1, 9, true, true, "Aux 10"},          {1, 10, true, false, "Aux 11"},
    {1, 11, true, true, "Aux 12"},         {1, 12, true, false, "Aux 13"},
    {0, 213, true, true, "M/E 3 Pgm"},     {0, 214, true, false, "M/E 3 B"},
    {0, 215, true, true, "M/E 3 C"},       {0, 216, true, false, "M/E 3 D"},
    {0, 217, true, true, "M/E 3 Pvw"},     {0, 218, true, false, "M/E 3 Pvw 2"},
    {1, 13, true, true, "Aux 14"},         {1, 14, true, false, "Aux 15"},
    {1, 15, true, true, "Aux 16"},         {1, 16, true, false, "Aux 17"},
    {1, 17, true, true, "Aux 18"},         {1, 18, true, false, "Aux 19"},
    {1, 46, true, true, "ImageStore 1"},   {1, 46, false, false, "ImageStore 2"},
    {1, 47, true, true, "ImageStore 3"},   {1, 47, false, false, "ImageStore 4"},
    {1, 48, true, true, "ImageStore 5"},   {1, 48, false, false, "ImageStore 6"},
};

// The elements of outputs 1 to 48 in a fresh file: only what differs from
// the parameters' defaults (origin 0, source 201, aux bus 0, empty name).
inline std::string freshMappedOutputElements() {
    std::string text;
    for (int n = 1; n <= 48; ++n) {
        const MappedOutputRow& row = kMappedOutputs[n - 1];
        // Outputs count from 1 but element IDs from 0, so output 1 is written with ID 0.
        text += "<MappedOutput ID=\"" + std::to_string(n - 1) + "\" nType=\"obj\">\n";
        // Output 24 has origin 2 and value 0, so it gets this line and its name but neither a
        // source nor a bus.
        if (row.origin != 0)
            text += "<param name=\"OutputOrigin\" datatype=\"State\">" + std::to_string(row.origin) + "</param>\n";
        // Output 1 writes source 225 without an origin line, since its origin is the default 0.
        // Output 13 is on source 201, so only its name is written.
        if (row.origin == 0 && row.value != 201)
            text += "<param name=\"OutputSource\" datatype=\"UInt16\">" + std::to_string(row.value) + "</param>\n";
        // Output 7 is on bus 0 and gets just its origin and name; output 9 adds bus 1.
        if (row.origin == 1 && row.value != 0)
            text += "<param name=\"OutputAuxBus\" datatype=\"State\">" + std::to_string(row.value) + "</param>\n";
        // No row has an empty name, so this line is written for each output. The name goes in
        // without XML escaping, which suits names of letters, digits, spaces and slashes.
        text += std::string("<param name=\"OutputName\" datatype=\"String\">") + row.name + "</param>\n";
        text += "</MappedOutput>\n";
    }
    return text;
}

}  // namespace golden
