/*
 * Checks the static PID table and the lookups over it: from a PID to its row, identifier and name,
 * from a declared type text to a type code, and from that code to a type name. A name is the
 * identifier without its first four characters, a rule that both the threaded test and the row
 * test rely on. An unknown PID is answered with a fixed text by the name lookups and with null by
 * findPIDEntry.
 */
#include "api/cpi/PIDDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// First in the file: the index is built by whichever thread comes first.
TEST(PIDDictionary, ConcurrentFirstLookupsAgree)
{
    // The threads count disagreements here, and the test checks the total once, after all of them
    // have been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong, t] {
            // With a step of 3, threads 0, 3 and 6 visit the same PIDs, so several threads look up
            // equal keys. The range starts below 4000 and runs past 9012 to include misses on both
            // sides.
            for (uint32_t pid = 3990 + t; pid < 9020; pid += 3) {
                const CPIDDictEntry* entry = findPIDEntry(pid);
                const char* name = getPIDName(pid);
                // Both lookups must agree on whether the PID exists: no row goes with an empty
                // name.
                if ((entry == nullptr) != (name[0] == '\0')) ++wrong;
                if (entry != nullptr && std::strcmp(entry->identifier + 4, name) != 0) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PIDDictionary, RowsAreUniqueAndInRange)
{
    std::set<uint32_t> pids;
    std::set<std::string> identifiers;
    std::set<std::string> names;
    unsigned rows = 0;
    // A row with PID 0 ends the table, and its texts are empty.
    for (; kPIDDictionary[rows].pid != 0; ++rows) {
        const CPIDDictEntry& row = kPIDDictionary[rows];
        EXPECT_GE(row.pid, kPIDFirst);
        EXPECT_LE(row.pid, kPIDLast);
        // insert reports false in second for a value already in the set, which is how a duplicate
        // shows.
        EXPECT_TRUE(pids.insert(row.pid).second) << row.pid;
        EXPECT_TRUE(identifiers.insert(row.identifier).second) << row.identifier;
        EXPECT_TRUE(names.insert(getPIDName(row.pid)).second) << row.identifier;
        // 9003 is the one identifier written with a capital K. Both prefixes are four characters
        // long, so cutting the name at offset 4 works for either.
        EXPECT_EQ(std::strncmp(row.identifier, row.pid == 9003 ? "KPID" : "kPID", 4), 0) << row.identifier;
        EXPECT_STREQ(getPIDIdentifier(row.pid), row.identifier);
        EXPECT_STREQ(getPIDName(row.pid), row.identifier + 4);
    }
    EXPECT_EQ(rows, kPIDDictionaryRows);
    EXPECT_STREQ(kPIDDictionary[rows].identifier, "");
    EXPECT_STREQ(kPIDDictionary[rows].declaredType, "");
    // The set is ordered, so its first and last elements are the lowest and highest PID.
    EXPECT_EQ(*pids.begin(), 4000u);
    EXPECT_EQ(*pids.rbegin(), 9012u);
}

TEST(PIDDictionary, Names)
{
    EXPECT_STREQ(getPIDName(4000), "BorderlineSize");
    EXPECT_STREQ(getPIDName(kPIDFrameName), "FrameName");
    EXPECT_STREQ(getPIDName(9003), "TovelBackAuxBus");
    EXPECT_STREQ(getPIDIdentifier(9003), "KPIDTovelBackAuxBus");
    EXPECT_STREQ(getPIDName(5026), "EMemLevel");
    EXPECT_STREQ(getPIDName(5381), "CrossbarSourceDoubleClickAction");
    // 3999 and 9013 lie just outside the table, 4004 is a gap within it, and the last two check
    // that large numbers are not cut down to a valid PID.
    for (uint32_t unknown : {0u, 3999u, 4004u, 9013u, 65535u, 0xFFFFFFFFu}) {
        EXPECT_STREQ(getPIDName(unknown), "") << unknown;
        EXPECT_STREQ(getPIDIdentifier(unknown), "kPIDUnknown") << unknown;
        EXPECT_EQ(findPIDEntry(unknown), nullptr) << unknown;
    }
    EXPECT_EQ(kPIDSSTovelBackRestoreAuto, 9012);
    EXPECT_EQ(kPIDTovelBackAuxBus, 9003);
}

TEST(PIDDictionary, DeclaredTypes)
{
    // Letter case counts: bool is 4, while Bool ends up at 19, the code that a null text also
    // gets.
    const std::pair<const char*, uint32_t> cases[] = {
        {"percent", 14}, {"Percent", 14}, {"Bool", 19}, {"bool", 4},
        {"MemoryCheckResult", 19}, {"HalfIcon", 20}, {"FullIcon", 20}, {"time", 5},
        {"Source", 2}, {"", 3}, {"clock", 11}, {"bitmask", 9}, {"int", 0},
        {"Nibble", 18}, {"eDeviceTransportMode", 18}, {"state", 18}, {"ScreenUnit", 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getDeclaredParamType(c.first), c.second) << c.first;
    }
    EXPECT_EQ(getDeclaredParamType(nullptr), 19u);

    // The pairs: 194 and the end pair, the empty text the 129th.
    EXPECT_STREQ(kDeclaredParamTypes[128].declaredType, "");
    EXPECT_EQ(kDeclaredParamTypes[128].code, 3u);
    EXPECT_STREQ(kDeclaredParamTypes[kDeclaredParamTypeCount].declaredType, "");
    EXPECT_EQ(kDeclaredParamTypes[kDeclaredParamTypeCount].code, 19u);
    std::map<uint32_t, int> codes;
    // The loop stops before the end pair, so its code 19 is not counted.
    for (unsigned i = 0; i < kDeclaredParamTypeCount; ++i) ++codes[kDeclaredParamTypes[i].code];
    EXPECT_EQ(codes[18], 170);

    // Rows whose declared type is known resolve as the dictionary writes them.
    const std::pair<uint32_t, uint32_t> rows[] = {
        {4000, 14}, {4034, 11}, {4470, 9}, {4473, 0}, {4604, 11}, {4681, 2},
        {4985, 20}, {5007, 0}, {5016, 2}, {5273, 5}, {6091, 19}, {8204, 18},
        {8400, 2}, {9003, 3}, {9004, 0}, {9012, 4},
    };
    for (const auto& r : rows) {
        const CPIDDictEntry* entry = findPIDEntry(r.first);
        // An assert, because the row is dereferenced on the next line.
        ASSERT_NE(entry, nullptr) << r.first;
        EXPECT_EQ(getDeclaredParamType(entry->declaredType), r.second) << r.first;
    }
    EXPECT_STREQ(findPIDEntry(5273)->defaultText, "0 sec");
    EXPECT_STREQ(findPIDEntry(9004)->defaultText, "-1");
}

TEST(PIDDictionary, TypeNames)
{
    // The position in this array is the type code. Code 10 has no name and leaves a gap.
    const char* expected[] = {"Int16", "Int32", "UInt16", "UInt32", "Bool", "Float", "Int64",
                              "String", "Double", "BitMask", "", "Clock", "Degree", "IRE",
                              "Percent", "Revolution", "ScreenUnit", "SPercent", "State",
                              "Undefined", "ByteArray"};
    for (uint32_t code = 0; code <= 20; ++code) {
        EXPECT_STREQ(gParamTypeNames[code], expected[code]) << code;
        EXPECT_EQ(gParamTypeNames.contains(code), code != 10) << code;
    }
    // Indexing with an unknown code gives an empty text and, unlike std::map, adds no entry.
    EXPECT_STREQ(gParamTypeNames[21], "");
    EXPECT_STREQ(gParamTypeNames[0xFFFFFFFFu], "");
    EXPECT_FALSE(gParamTypeNames.contains(21));
    EXPECT_FALSE(gParamTypeNames.contains(10));  // the earlier lookups added nothing
}

}  // namespace
