// The index tree on its own: how it is built over the blocks of a data file.
#include "platform/paradox/block_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace paradox {
namespace {

// Index blocks of room for two entries give a tree of as many blocks as the data file
// has: at 65,535 data blocks, every index block number is taken too.
TEST(BlockIndexTest, BuildsATreeOfEveryBlockNumber) {
  constexpr int kKeyLength = 8;
  constexpr std::uint32_t kTwoEntries = 6 + 2 * (kKeyLength + 6);
  constexpr std::uint16_t kBlocks = 65535;
  BlockIndex index;
  index.reset(kKeyLength, kTwoEntries, kBlocks);
  std::vector<LeafEntry> leaves;
  for (std::uint32_t n = 1; n <= kBlocks; ++n) {
    std::vector<std::uint8_t> key(kKeyLength, 0);
    key[6] = static_cast<std::uint8_t>(n >> 8);
    key[7] = static_cast<std::uint8_t>(n);
    leaves.push_back(LeafEntry{static_cast<std::uint16_t>(n), key, 1});
  }
  index.build(leaves);
  EXPECT_EQ(index.fileBlocks(), kBlocks);
  EXPECT_EQ(index.blocksInUse(), kBlocks);
  EXPECT_EQ(index.levels(), 16);
  EXPECT_EQ(index.leafCount(), kBlocks);
  EXPECT_EQ(index.totalRecords(), kBlocks);
  EXPECT_EQ(index.firstBlock(), 1);
  EXPECT_EQ(index.lastBlock(), kBlocks);
  EXPECT_EQ(index.lastInChain(), kBlocks);
  std::string problem;
  EXPECT_TRUE(index.verify(&problem)) << problem;
}

// What the index says of a block is what a descent found, even when entries came and
// went in its leaf since the descent.
TEST(BlockIndexTest, FactsOfABlockFollowChangesSinceTheDescentThatFoundIt) {
  constexpr int kKeyLength = 8;
  BlockIndex index;
  index.reset(kKeyLength, 4096, 10);
  const auto keyOf = [](int value) {
    std::vector<std::uint8_t> key(kKeyLength, 0);
    key[7] = static_cast<std::uint8_t>(value);
    return key;
  };
  std::vector<LeafEntry> leaves;
  for (std::uint16_t n = 1; n <= 10; ++n) leaves.push_back(LeafEntry{n, keyOf(n * 10), n});
  index.build(leaves);
  ASSERT_EQ(index.blockForLowerBound(keyOf(55).data(), kKeyLength), 5);
  index.remove(3);
  BlockIndex::BlockFacts facts = index.factsOf(5);
  EXPECT_EQ(facts.count, 5u);
  EXPECT_EQ(facts.prev, 4);
  EXPECT_EQ(facts.next, 6);
  EXPECT_EQ(facts.firstKey[7], 50);
  ASSERT_EQ(index.blockForLowerBound(keyOf(75).data(), kKeyLength), 7);
  index.insertAfter(2, 11, keyOf(25).data(), 3);
  facts = index.factsOf(7);
  EXPECT_EQ(facts.count, 7u);
  EXPECT_EQ(facts.prev, 6);
  EXPECT_EQ(facts.next, 8);
  facts = index.factsOf(11);
  EXPECT_EQ(facts.prev, 2);
  EXPECT_EQ(facts.next, 4);
  std::string problem;
  EXPECT_TRUE(index.verify(&problem)) << problem;
}

}  // namespace
}  // namespace paradox
