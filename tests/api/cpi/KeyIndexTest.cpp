#include "api/cpi/KeyIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// The index against a map through runs of inserts, replacements and erases
// in several orders: an erase that shifted a run wrongly would lose a later
// key or find an erased one.
TEST(KeyIndex, AgreesWithAMapThroughInsertsAndErasesInEveryOrder)
{
    enum Order { kRising, kFalling, kShuffled };
    std::mt19937 random(221);
    std::vector<int> entries(3000);
    for (Order order : {kRising, kFalling, kShuffled}) {
        for (bool spread : {false, true}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " spread " << spread);
            CKeyIndex<int> index;
            std::map<uint32_t, int*> model;
            std::vector<uint32_t> keys;
            for (uint32_t i = 0; i < entries.size(); ++i) keys.push_back(spread ? uint32_t(random()) | 1u : 1000 + i);
            for (size_t i = 0; i < keys.size(); ++i) {
                index.insert(keys[i], &entries[i]);
                model[keys[i]] = &entries[i];
            }
            // A key inserted again takes the new entry.
            index.insert(keys[5], &entries[0]);
            model[keys[5]] = &entries[0];
            ASSERT_EQ(index.size(), model.size());
            if (order == kFalling) std::reverse(keys.begin(), keys.end());
            if (order == kShuffled) std::shuffle(keys.begin(), keys.end(), random);
            for (size_t i = 0; i < keys.size(); ++i) {
                EXPECT_EQ(index.erase(keys[i]), model.erase(keys[i]) == 1);
                if (i % 97 == 0 || model.size() < 40) {
                    for (uint32_t key : keys) {
                        auto found = model.find(key);
                        ASSERT_EQ(index.find(key), found == model.end() ? nullptr : found->second) << key;
                    }
                }
            }
            EXPECT_EQ(index.size(), 0u);
            EXPECT_FALSE(index.erase(keys[0]));
            index.insert(7, &entries[1]);
            index.clear();
            EXPECT_EQ(index.find(7), nullptr);
        }
    }
}

}  // namespace
