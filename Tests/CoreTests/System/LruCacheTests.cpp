#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/System/LruCache.hpp"

namespace {

// Full, the cache drops only the entry used longest ago; a lookup or a replacement counts as a use.
TEST(LruCache, DropsTheLeastRecentlyUsedEntryOnlyAndNeverGrowsPastItsCapacity) {
    core::LruCache<int, std::string> cache(3);
    std::vector<int> dropped;
    const auto put = [&](int key, std::string value) {
        cache.put(key, std::move(value), [&](int gone) { dropped.push_back(gone); });
    };
    put(1, "one");
    put(2, "two");
    put(3, "three");
    ASSERT_NE(cache.find(1), nullptr);  // 1 is now the most recent; 2 the least
    put(4, "four");
    EXPECT_EQ(dropped, std::vector<int>{2});
    EXPECT_EQ(cache.find(2), nullptr);
    put(3, "drei");  // a replacement: no drop, and 3 becomes the most recent
    EXPECT_EQ(*cache.find(3), "drei");
    put(5, "five");
    EXPECT_EQ(dropped, (std::vector<int>{2, 1}));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_TRUE(cache.erase(4));
    EXPECT_FALSE(cache.erase(4));
    EXPECT_EQ(cache.size(), 2u);
    for (int key = 10; key < 100; ++key) put(key, "many");
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_NE(cache.find(99), nullptr);
}

}  // namespace
