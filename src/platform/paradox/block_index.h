// The primary index of a table held in memory: a tree of index blocks whose lowest level
// has one entry per data block, in chain order, holding the block's first key and its
// record count; each higher level has one entry per block below it, holding that block's
// first key and the sum of its counts. It mirrors NAME.PX block for block, so that a save
// writes only the index blocks a change touched. Unkeyed tables use the same tree (with
// empty keys) to know their block order and counts, but never store it.
#ifndef TUNEBOX_PLATFORM_PARADOX_BLOCK_INDEX_H_
#define TUNEBOX_PLATFORM_PARADOX_BLOCK_INDEX_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace paradox {

struct LeafEntry {
  std::uint16_t block;
  std::vector<std::uint8_t> key;
  std::uint32_t count;
};

// Numbers of blocks, each once, read in ascending order: a flag per number and the list of
// those set (a change marks a block many times between two saves, which reads them once).
class BlockSet {
 public:
  void insert(std::uint16_t n) {
    if (n >= marked_.size()) marked_.resize(std::max<std::size_t>(n + 1u, marked_.size() * 2));
    if (marked_[n]) return;
    marked_[n] = true;
    list_.push_back(n);
    sorted_ = false;
  }
  void clear() {
    for (std::uint16_t n : list_) marked_[n] = false;
    list_.clear();
  }
  bool empty() const { return list_.empty(); }
  std::size_t size() const { return list_.size(); }
  bool contains(std::uint16_t n) const { return n < marked_.size() && marked_[n]; }
  std::vector<std::uint16_t>::const_iterator begin() const {
    sort();
    return list_.cbegin();
  }
  std::vector<std::uint16_t>::const_iterator end() const { return list_.cend(); }

 private:
  void sort() const {
    if (!sorted_) std::sort(list_.begin(), list_.end());
    sorted_ = true;
  }
  std::vector<bool> marked_;
  mutable std::vector<std::uint16_t> list_;
  mutable bool sorted_ = true;
};

class BlockIndex {
 public:
  struct Node {
    std::uint8_t level = 0;  // 0: free or unused; 1: entries name data blocks
    std::uint16_t parent = 0;
    std::uint16_t next = 0;  // the index file's chain of blocks
    std::uint16_t prev = 0;
    std::vector<std::uint8_t> keys;
    std::vector<std::uint16_t> children;
    std::vector<std::uint32_t> counts;
    bool loaded = true;  // false: a leaf of a partly read index, not read yet
    std::size_t size() const { return children.size(); }
  };

  // An empty index for keys of `keyLength` bytes, with room for `blockSize`-byte blocks,
  // over a data file of `dataBlocks` blocks (more may be added).
  void reset(int keyLength, std::uint32_t blockSize, std::uint16_t dataBlocks);

  // Builds a fresh tree over `leaves` (in chain order): root at block 1, then each lower
  // level, leaves last, every block filled to its limit.
  void build(const std::vector<LeafEntry>& leaves);

  // Loads the tree from the blocks of an index file. `readBlock` fills a block image;
  // false when the file does not hold together.
  // The image of an index block (blockSize bytes), or null when it cannot be read.
  using ReadBlock = std::function<const std::uint8_t*(std::uint16_t number)>;
  bool load(std::uint16_t root, std::uint8_t levels, std::uint16_t fileBlocks,
            std::uint16_t firstFree, std::uint16_t firstInChain, std::uint16_t dataBlocks,
            const ReadBlock& readBlock, std::string* problem);

  // Reads only the levels above the leaves (`levels` >= 2); each leaf is read through
  // `readBlock`, which must stay valid, when a look-up first reaches it. A partly read
  // index answers look-ups (the descents and the facts of the blocks they reach); every
  // other use needs the whole index, read with load. Counts stay as stored (capped).
  bool loadUpper(std::uint16_t root, std::uint8_t levels, std::uint16_t fileBlocks,
                 std::uint16_t dataBlocks, std::uint32_t records, ReadBlock readBlock,
                 std::string* problem);
  bool partial() const { return partial_; }
  // A leaf read on demand did not hold together, or a block disagreed with it: the
  // partly read index is not to be trusted, and the answer that saw it is void.
  bool damaged() const { return damaged_; }
  void markDamaged() { damaged_ = true; }

  bool empty() const { return root_ == 0 || nodes_[root_].size() == 0; }
  int keyLength() const { return keyLength_; }
  std::uint16_t root() const { return empty() ? 1 : root_; }
  std::uint8_t levels() const { return empty() ? 0 : nodes_[root_].level; }
  std::size_t leafCount() const { return leafCount_; }
  std::uint32_t totalRecords() const;
  std::uint32_t entryCount() const;
  std::uint16_t fileBlocks() const { return static_cast<std::uint16_t>(nodes_.size() - 1); }
  std::uint16_t blocksInUse() const;
  std::uint16_t firstInChain() const;
  std::uint16_t lastInChain() const;
  std::uint16_t firstFree() const { return freeNodes_.empty() ? 0 : freeNodes_.back(); }
  // The entries of every level as they lie in the file; for checks and tests.
  const Node& nodeAt(std::uint16_t number) const { return nodes_[number]; }

  bool contains(std::uint16_t dataBlock) const {
    return dataBlock < leafOf_.size() && leafOf_[dataBlock] != 0;
  }
  // These may read a leaf of a partly read index; 0 (or a zero count) when it is damaged.
  std::uint16_t firstBlock();
  std::uint16_t lastBlock();
  std::uint16_t nextBlock(std::uint16_t dataBlock);  // 0 after the last
  std::uint16_t prevBlock(std::uint16_t dataBlock);  // 0 before the first
  std::uint32_t countOf(std::uint16_t dataBlock) const;
  // What the index says of a data block, found with one look at its leaf.
  struct BlockFacts {
    std::uint32_t count;
    const std::uint8_t* firstKey;
    std::uint16_t next;
    std::uint16_t prev;
  };
  BlockFacts factsOf(std::uint16_t dataBlock);
  const std::uint8_t* firstKeyOf(std::uint16_t dataBlock) const;
  // Records in the blocks before `dataBlock`, in key order.
  std::uint32_t recordsBefore(std::uint16_t dataBlock) const;

  // The data block that may hold the first record whose first `prefix` key bytes are not
  // below `key` (the block before it when it starts one). 0 for an empty index.
  std::uint16_t blockForLowerBound(const std::uint8_t* key, int prefix);
  // The data block whose first key is the greatest not above `key` (the first block when
  // every block starts above it): where a record with this key belongs.
  std::uint16_t blockForInsert(const std::uint8_t* key);

  void addCount(std::uint16_t dataBlock, int delta);
  void setFirstKey(std::uint16_t dataBlock, const std::uint8_t* key);
  void insertFirst(std::uint16_t dataBlock, const std::uint8_t* key, std::uint32_t count);
  void insertAfter(std::uint16_t existing, std::uint16_t dataBlock, const std::uint8_t* key,
                   std::uint32_t count);
  void remove(std::uint16_t dataBlock);

  // Index blocks to write at the next save: changed ones and newly freed ones.
  const BlockSet& dirty() const { return dirty_; }
  void clearDirty() { dirty_.clear(); }
  // The image of index block `number` as it belongs in the file.
  void serialize(std::uint16_t number, std::vector<std::uint8_t>* image) const;

  // Checks every invariant of the tree; false with a description when one fails.
  bool verify(std::string* problem) const;

 private:
  Node& node(std::uint16_t n) { return nodes_[n]; }
  const std::uint8_t* keyAt(const Node& n, std::size_t i) const {
    return n.keys.data() + i * keyLength_;
  }
  std::size_t indexInParent(std::uint16_t n) const;
  std::size_t entryOf(std::uint16_t leaf, std::uint16_t dataBlock) const;
  std::size_t indexOfChild(const Node& parent, std::uint16_t child) const;
  std::uint16_t allocateNode();
  void freeNode(std::uint16_t n);
  void insertEntry(std::uint16_t n, std::size_t at, const std::uint8_t* key, std::uint16_t child,
                   std::uint32_t count);
  void eraseEntry(std::uint16_t n, std::size_t at);
  void adopt(std::uint16_t n, std::size_t from);  // points children [from..) back at n
  void splitIfFull(std::uint16_t n);
  void propagateKey(std::uint16_t n);
  void propagateCount(std::uint16_t n, long delta);
  void linkAfter(std::uint16_t existing, std::uint16_t added);
  void unlink(std::uint16_t n);
  void markDirty(std::uint16_t n) { dirty_.insert(n); }
  void setLeafOf(std::uint16_t dataBlock, std::uint16_t leaf);
  std::uint16_t neighbourOf(std::uint16_t leaf, std::size_t at, bool after);
  std::uint16_t leftmostLeafBlock(std::uint16_t n);
  std::uint16_t rightmostLeafBlock(std::uint16_t n);
  bool ensureLeaf(std::uint16_t n);
  bool readLeaf(std::uint16_t n);
  const std::uint8_t* upperBoundOf(std::uint16_t n) const;
  void removeNode(std::uint16_t n);
  void collapseRoot();
  struct TreeWalk;
  const char* readNode(std::uint16_t n, const ReadBlock& readBlock, TreeWalk* walk);
  // Keys in strict order down to level `lowest` (1: the leaves).
  bool checkOrder(std::uint16_t n, const std::uint8_t** last, std::string* problem,
                  std::uint8_t lowest = 1) const;

  int keyLength_ = 0;
  std::uint32_t blockSize_ = 0;
  std::size_t maxEntries_ = 0;
  std::uint16_t root_ = 0;
  std::uint16_t chainHead_ = 0;
  std::uint16_t chainTail_ = 0;
  std::size_t leafCount_ = 0;
  std::size_t nodeCount_ = 0;
  std::uint32_t entries_ = 0;
  std::vector<Node> nodes_{1};         // by index block number; 0 unused
  std::vector<std::uint16_t> leafOf_;  // by data block number: its leaf node, 0 if none or beyond
  std::vector<std::uint16_t> freeNodes_;  // back() heads the free list
  BlockSet dirty_;
  bool partial_ = false;
  bool damaged_ = false;
  std::uint16_t dataBlocks_ = 0;  // of the data file, for a partly read index
  struct Place {
    std::uint16_t leaf = 0;
    std::size_t entry = 0;
  };
  Place lastFound_;  // where the last descent ended; checked before it is used
  ReadBlock source_;
};

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_BLOCK_INDEX_H_
