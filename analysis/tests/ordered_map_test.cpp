#include "kezo/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kezo/stable_sequence.h"

namespace kezo {
namespace {

// Enough keys to grow the index several times, including keys that differ only past their
// first eight bytes, in their last byte, or by length alone.
std::vector<std::string> manyKeys() {
  std::vector<std::string> keys = {"", "a", "ab", "abcdefgh", "abcdefghi", "abcdefgh\0"};
  keys[5].push_back('\0');
  for (int i = 0; i < 300; ++i) keys.push_back("Shade " + std::to_string(i) + " of the Warden");
  for (int i = 0; i < 50; ++i) keys.push_back(std::string(static_cast<std::size_t>(i), 'x'));
  return keys;
}

TEST(OrderedMap, KeepsFirstInsertionOrderAndFindsEveryKeyAfterGrowing) {
  std::vector<std::string> keys = manyKeys();
  OrderedMap<int> map;
  int made = 0;
  for (const std::string& key : keys) map.findOrCreate(key, [&] { return made++; });
  // A second pass finds what the first created; nothing new is made.
  for (const std::string& key : keys) map.findOrCreate(key, [&] { return made++; });
  ASSERT_EQ(map.size(), keys.size() - 1);  // "" appears twice (empty and 0 x's)
  EXPECT_EQ(made, static_cast<int>(map.size()));

  std::size_t index = 0;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(value, static_cast<int>(index)) << key;
    ++index;
  }
  for (const std::string& key : keys) {
    const int* found = map.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(map.find(key, hashKey(key)), found);
  }
  EXPECT_EQ(map.find("Shade 300 of the Warden"), nullptr);
  EXPECT_EQ(map.find("abcdefgj"), nullptr);
}

TEST(OrderedMap, ClearedAndCopiedMapsStayUsable) {
  OrderedMap<int> map;
  for (int i = 0; i < 20; ++i) map.findOrCreate(std::to_string(i), [&] { return i; });
  OrderedMap<int> copy = map;
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find("3"), nullptr);
  map.findOrCreate("3", [] { return 33; });
  EXPECT_EQ(*map.find("3"), 33);
  ASSERT_NE(copy.find("3"), nullptr);
  EXPECT_EQ(*copy.find("3"), 3);
  EXPECT_EQ(copy.size(), 20u);
}

// Entries kept in a StableSequence never move: what an earlier look-up returned stays valid
// however many entries follow, and iteration still gives first-insertion order.
TEST(OrderedMap, StableEntriesStayWhereTheyWereCreated) {
  std::vector<std::string> keys = manyKeys();
  OrderedMap<std::string, StableSequence> map;
  std::vector<const std::string*> first;
  for (const std::string& key : keys) {
    const std::string& value = map.findOrCreate(key, [&] { return "value of " + key; });
    first.push_back(&value);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(map.find(keys[i]), first[i]) << keys[i];
    EXPECT_EQ(*first[i], "value of " + keys[i]);
  }
  std::size_t index = 0;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(value, "value of " + key);
    ++index;
  }
  EXPECT_EQ(index, map.size());
}

}  // namespace
}  // namespace kezo
