// The index's tree in memory: its look-ups, and the changes saves make to it (insert,
// split, remove, collapse). block_index_file.cpp reads and writes it as NAME.PX holds it.
#include "platform/paradox/block_index.h"

#include <algorithm>
#include <cstring>

#include "platform/paradox/codec.h"
#include "platform/paradox/format.h"

namespace paradox {

void BlockIndex::reset(int keyLength, std::uint32_t blockSize, std::uint16_t dataBlocks) {
  keyLength_ = keyLength;
  blockSize_ = blockSize;
  std::size_t physical = (blockSize - format::kBlockHeaderSize) /
                         static_cast<std::size_t>(keyLength + format::entry::kTail);
  // Borland leaves one entry free in every index block; so do we.
  maxEntries_ = physical > 2 ? physical - 1 : physical;
  root_ = 0;
  chainHead_ = chainTail_ = 0;
  leafCount_ = 0;
  nodeCount_ = 0;
  entries_ = 0;
  nodes_.assign(1, Node{});
  leafOf_.assign(static_cast<std::size_t>(dataBlocks) + 1, 0);
  freeNodes_.clear();
  dirty_.clear();
  partial_ = false;
  damaged_ = false;
  dataBlocks_ = 0;
  source_ = nullptr;
}

void BlockIndex::setLeafOf(std::uint16_t dataBlock, std::uint16_t leaf) {
  if (dataBlock >= leafOf_.size()) {
    leafOf_.resize(
        std::min<std::size_t>(65536, std::max<std::size_t>(dataBlock + 1, leafOf_.size() * 2)), 0);
  }
  leafOf_[dataBlock] = leaf;
}

void BlockIndex::build(const std::vector<LeafEntry>& leaves) {
  reset(keyLength_, blockSize_, 0);
  if (leaves.empty()) return;
  // Blocks per level, lowest first.
  std::vector<std::size_t> perLevel{(leaves.size() + maxEntries_ - 1) / maxEntries_};
  while (perLevel.back() > 1) perLevel.push_back((perLevel.back() + maxEntries_ - 1) / maxEntries_);
  std::size_t total = 0;
  for (std::size_t n : perLevel) total += n;
  nodes_.assign(total + 1, Node{});
  // Numbering: the root is 1, then each lower level; leaves come last.
  std::vector<std::uint16_t> firstOfLevel(perLevel.size());
  std::uint16_t number = 1;
  for (std::size_t l = perLevel.size(); l-- > 0;) {
    firstOfLevel[l] = number;
    number = static_cast<std::uint16_t>(number + perLevel[l]);
  }
  // Counted as wide as `total`: a 16-bit counter would wrap before passing 65,535.
  for (std::size_t n = 1; n <= total; ++n) {
    nodes_[n].next = static_cast<std::uint16_t>(n < total ? n + 1 : 0);
    nodes_[n].prev = static_cast<std::uint16_t>(n - 1);
    dirty_.insert(static_cast<std::uint16_t>(n));
  }
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    std::uint16_t n = static_cast<std::uint16_t>(firstOfLevel[0] + i / maxEntries_);
    Node& node = nodes_[n];
    node.level = 1;
    node.keys.insert(node.keys.end(), leaves[i].key.begin(), leaves[i].key.end());
    node.children.push_back(leaves[i].block);
    node.counts.push_back(leaves[i].count);
    setLeafOf(leaves[i].block, n);
  }
  for (std::size_t l = 1; l < perLevel.size(); ++l) {
    for (std::size_t c = 0; c < perLevel[l - 1]; ++c) {
      std::uint16_t child = static_cast<std::uint16_t>(firstOfLevel[l - 1] + c);
      std::uint16_t n = static_cast<std::uint16_t>(firstOfLevel[l] + c / maxEntries_);
      Node& node = nodes_[n];
      const Node& below = nodes_[child];
      node.level = static_cast<std::uint8_t>(l + 1);
      node.keys.insert(node.keys.end(), below.keys.begin(), below.keys.begin() + keyLength_);
      node.children.push_back(child);
      std::uint32_t sum = 0;
      for (std::uint32_t count : below.counts) sum += count;
      node.counts.push_back(sum);
      nodes_[child].parent = n;
    }
  }
  root_ = 1;
  chainHead_ = 1;
  chainTail_ = static_cast<std::uint16_t>(total);
  nodeCount_ = total;
  leafCount_ = leaves.size();
  entries_ = 0;
  for (std::size_t n = 1; n <= total; ++n) entries_ += static_cast<std::uint32_t>(nodes_[n].size());
}

bool BlockIndex::ensureLeaf(std::uint16_t n) {
  if (nodes_[n].loaded) return true;
  if (!damaged_ && readLeaf(n)) return true;
  damaged_ = true;
  return false;
}

// The key that every key under `n` must stay below: the next entry of the nearest
// ancestor that has one (null for the last leaf).
const std::uint8_t* BlockIndex::upperBoundOf(std::uint16_t n) const {
  while (nodes_[n].parent != 0) {
    std::uint16_t p = nodes_[n].parent;
    std::size_t j = indexOfChild(nodes_[p], n);
    if (j + 1 < nodes_[p].size()) return keyAt(nodes_[p], j + 1);
    n = p;
  }
  return nullptr;
}

std::uint32_t BlockIndex::totalRecords() const {
  if (empty()) return 0;
  std::uint32_t sum = 0;
  for (std::uint32_t c : nodes_[root_].counts) sum += c;
  return sum;
}

std::uint32_t BlockIndex::entryCount() const { return entries_; }

std::uint16_t BlockIndex::blocksInUse() const { return static_cast<std::uint16_t>(nodeCount_); }

std::uint16_t BlockIndex::firstInChain() const { return empty() ? 0 : chainHead_; }

std::uint16_t BlockIndex::lastInChain() const { return empty() ? 0 : chainTail_; }

std::size_t BlockIndex::indexOfChild(const Node& parent, std::uint16_t child) const {
  for (std::size_t i = 0; i < parent.size(); ++i) {
    if (parent.children[i] == child) return i;
  }
  return parent.size();
}

// The block a descent just found is read next, and checked against its entry: the
// descent's place in its leaf saves looking for it there.
std::size_t BlockIndex::entryOf(std::uint16_t leaf, std::uint16_t dataBlock) const {
  const Node& node = nodes_[leaf];
  if (lastFound_.leaf == leaf && lastFound_.entry < node.size() &&
      node.children[lastFound_.entry] == dataBlock) {
    return lastFound_.entry;
  }
  return indexOfChild(node, dataBlock);
}

std::size_t BlockIndex::indexInParent(std::uint16_t n) const {
  return indexOfChild(nodes_[nodes_[n].parent], n);
}

std::uint16_t BlockIndex::leftmostLeafBlock(std::uint16_t n) {
  while (nodes_[n].level > 1) n = nodes_[n].children.front();
  return ensureLeaf(n) ? nodes_[n].children.front() : 0;
}

std::uint16_t BlockIndex::rightmostLeafBlock(std::uint16_t n) {
  while (nodes_[n].level > 1) n = nodes_[n].children.back();
  return ensureLeaf(n) ? nodes_[n].children.back() : 0;
}

std::uint16_t BlockIndex::firstBlock() { return empty() ? 0 : leftmostLeafBlock(root_); }

std::uint16_t BlockIndex::lastBlock() { return empty() ? 0 : rightmostLeafBlock(root_); }

// The data block after (or before) entry `at` of leaf `leaf`, 0 at either end.
std::uint16_t BlockIndex::neighbourOf(std::uint16_t leaf, std::size_t at, bool after) {
  std::uint16_t n = leaf;
  if (after && at + 1 < nodes_[n].size()) return nodes_[n].children[at + 1];
  if (!after && at > 0) return nodes_[n].children[at - 1];
  while (nodes_[n].parent != 0) {
    std::uint16_t p = nodes_[n].parent;
    std::size_t j = indexOfChild(nodes_[p], n);
    if (after && j + 1 < nodes_[p].size()) return leftmostLeafBlock(nodes_[p].children[j + 1]);
    if (!after && j > 0) return rightmostLeafBlock(nodes_[p].children[j - 1]);
    n = p;
  }
  return 0;
}

std::uint16_t BlockIndex::nextBlock(std::uint16_t dataBlock) {
  std::uint16_t n = leafOf_[dataBlock];
  return neighbourOf(n, indexOfChild(nodes_[n], dataBlock), true);
}

std::uint16_t BlockIndex::prevBlock(std::uint16_t dataBlock) {
  std::uint16_t n = leafOf_[dataBlock];
  return neighbourOf(n, indexOfChild(nodes_[n], dataBlock), false);
}

BlockIndex::BlockFacts BlockIndex::factsOf(std::uint16_t dataBlock) {
  std::uint16_t n = leafOf_[dataBlock];
  std::size_t i = entryOf(n, dataBlock);
  return BlockFacts{nodes_[n].counts[i], keyAt(nodes_[n], i), neighbourOf(n, i, true),
                    neighbourOf(n, i, false)};
}

std::uint32_t BlockIndex::countOf(std::uint16_t dataBlock) const {
  const Node& node = nodes_[leafOf_[dataBlock]];
  return node.counts[indexOfChild(node, dataBlock)];
}

const std::uint8_t* BlockIndex::firstKeyOf(std::uint16_t dataBlock) const {
  const Node& node = nodes_[leafOf_[dataBlock]];
  return keyAt(node, indexOfChild(node, dataBlock));
}

std::uint32_t BlockIndex::recordsBefore(std::uint16_t dataBlock) const {
  std::uint16_t n = leafOf_[dataBlock];
  std::size_t i = indexOfChild(nodes_[n], dataBlock);
  std::uint32_t sum = 0;
  for (;;) {
    for (std::size_t k = 0; k < i; ++k) sum += nodes_[n].counts[k];
    std::uint16_t p = nodes_[n].parent;
    if (p == 0) return sum;
    i = indexOfChild(nodes_[p], n);
    n = p;
  }
}

std::uint16_t BlockIndex::blockForLowerBound(const std::uint8_t* key, int prefix) {
  if (empty()) return 0;
  std::uint16_t n = root_;
  for (;;) {
    if (!ensureLeaf(n)) return 0;
    const Node& node = nodes_[n];
    std::size_t lo = 0, hi = node.size();
    while (lo < hi) {  // first entry whose cut key is not below `key`
      std::size_t mid = (lo + hi) / 2;
      if (compareKeys(keyAt(node, mid), key, prefix) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    std::size_t pick = lo > 0 ? lo - 1 : 0;
    if (node.level <= 1) {
      lastFound_ = {n, pick};
      return node.children[pick];
    }
    n = node.children[pick];
  }
}

std::uint16_t BlockIndex::blockForInsert(const std::uint8_t* key) {
  if (empty()) return 0;
  std::uint16_t n = root_;
  for (;;) {
    if (!ensureLeaf(n)) return 0;
    const Node& node = nodes_[n];
    std::size_t lo = 0, hi = node.size();
    while (lo < hi) {  // first entry whose key is above `key`
      std::size_t mid = (lo + hi) / 2;
      if (compareKeys(keyAt(node, mid), key, keyLength_) <= 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    std::size_t pick = lo > 0 ? lo - 1 : 0;
    if (node.level <= 1) {
      lastFound_ = {n, pick};
      return node.children[pick];
    }
    n = node.children[pick];
  }
}

void BlockIndex::propagateCount(std::uint16_t n, long delta) {
  while (nodes_[n].parent != 0) {
    std::uint16_t p = nodes_[n].parent;
    std::size_t j = indexOfChild(nodes_[p], n);
    nodes_[p].counts[j] =
        static_cast<std::uint32_t>(static_cast<long>(nodes_[p].counts[j]) + delta);
    markDirty(p);
    n = p;
  }
}

void BlockIndex::propagateKey(std::uint16_t n) {
  while (nodes_[n].parent != 0) {
    std::uint16_t p = nodes_[n].parent;
    std::size_t j = indexOfChild(nodes_[p], n);
    std::memcpy(nodes_[p].keys.data() + j * keyLength_, nodes_[n].keys.data(), keyLength_);
    markDirty(p);
    if (j != 0) return;
    n = p;
  }
}

void BlockIndex::addCount(std::uint16_t dataBlock, int delta) {
  std::uint16_t n = leafOf_[dataBlock];
  std::size_t i = indexOfChild(nodes_[n], dataBlock);
  nodes_[n].counts[i] = static_cast<std::uint32_t>(static_cast<long>(nodes_[n].counts[i]) + delta);
  markDirty(n);
  propagateCount(n, delta);
}

void BlockIndex::setFirstKey(std::uint16_t dataBlock, const std::uint8_t* key) {
  std::uint16_t n = leafOf_[dataBlock];
  std::size_t i = indexOfChild(nodes_[n], dataBlock);
  if (std::memcmp(nodes_[n].keys.data() + i * keyLength_, key, keyLength_) == 0) return;
  std::memcpy(nodes_[n].keys.data() + i * keyLength_, key, keyLength_);
  markDirty(n);
  if (i == 0) propagateKey(n);
}

std::uint16_t BlockIndex::allocateNode() {
  std::uint16_t n;
  if (!freeNodes_.empty()) {
    n = freeNodes_.back();
    freeNodes_.pop_back();
    nodes_[n] = Node{};
  } else {
    nodes_.emplace_back();
    n = static_cast<std::uint16_t>(nodes_.size() - 1);
  }
  ++nodeCount_;
  markDirty(n);
  return n;
}

void BlockIndex::freeNode(std::uint16_t n) {
  if (n == chainHead_) chainHead_ = nodes_[n].next;
  if (n == chainTail_) chainTail_ = nodes_[n].prev;
  unlink(n);
  nodes_[n] = Node{};
  freeNodes_.push_back(n);
  --nodeCount_;
  markDirty(n);
}

void BlockIndex::insertEntry(std::uint16_t n, std::size_t at, const std::uint8_t* key,
                             std::uint16_t child, std::uint32_t count) {
  Node& node = nodes_[n];
  node.keys.insert(node.keys.begin() + static_cast<long>(at * keyLength_), key, key + keyLength_);
  node.children.insert(node.children.begin() + static_cast<long>(at), child);
  node.counts.insert(node.counts.begin() + static_cast<long>(at), count);
  ++entries_;
  markDirty(n);
}

void BlockIndex::eraseEntry(std::uint16_t n, std::size_t at) {
  Node& node = nodes_[n];
  auto keyStart = node.keys.begin() + static_cast<long>(at * keyLength_);
  node.keys.erase(keyStart, keyStart + keyLength_);
  node.children.erase(node.children.begin() + static_cast<long>(at));
  node.counts.erase(node.counts.begin() + static_cast<long>(at));
  --entries_;
  markDirty(n);
}

void BlockIndex::adopt(std::uint16_t n, std::size_t from) {
  Node& node = nodes_[n];
  for (std::size_t i = from; i < node.size(); ++i) {
    if (node.level == 1) {
      setLeafOf(node.children[i], n);
    } else {
      nodes_[node.children[i]].parent = n;
    }
  }
}

void BlockIndex::linkAfter(std::uint16_t existing, std::uint16_t added) {
  std::uint16_t after = nodes_[existing].next;
  nodes_[added].prev = existing;
  nodes_[added].next = after;
  if (after != 0) {
    nodes_[after].prev = added;
    markDirty(after);
  }
  nodes_[existing].next = added;
  if (chainTail_ == existing) chainTail_ = added;
  markDirty(existing);
  markDirty(added);
}

void BlockIndex::unlink(std::uint16_t n) {
  std::uint16_t before = nodes_[n].prev;
  std::uint16_t after = nodes_[n].next;
  if (before != 0) {
    nodes_[before].next = after;
    markDirty(before);
  }
  if (after != 0) {
    nodes_[after].prev = before;
    markDirty(after);
  }
}

// Moves entries [from, end) of `source` to the end of the (empty) node `target`.
static void moveEntries(BlockIndex::Node& source, std::size_t from, BlockIndex::Node& target,
                        int keyLength) {
  target.keys.assign(source.keys.begin() + static_cast<long>(from * keyLength), source.keys.end());
  target.children.assign(source.children.begin() + static_cast<long>(from), source.children.end());
  target.counts.assign(source.counts.begin() + static_cast<long>(from), source.counts.end());
  source.keys.resize(from * keyLength);
  source.children.resize(from);
  source.counts.resize(from);
}

void BlockIndex::splitIfFull(std::uint16_t n) {
  if (nodes_[n].size() <= maxEntries_) return;
  std::size_t half = nodes_[n].size() / 2;
  if (n == root_) {
    // The root keeps its block number: its entries move down into two new blocks.
    std::uint16_t a = allocateNode();
    std::uint16_t b = allocateNode();
    Node& root = nodes_[n];
    nodes_[a].level = nodes_[b].level = root.level;
    nodes_[a].parent = nodes_[b].parent = n;
    moveEntries(root, half, nodes_[b], keyLength_);
    moveEntries(root, 0, nodes_[a], keyLength_);
    adopt(a, 0);
    adopt(b, 0);
    root.level = static_cast<std::uint8_t>(root.level + 1);
    for (std::uint16_t child : {a, b}) {
      std::uint32_t sum = 0;
      for (std::uint32_t c : nodes_[child].counts) sum += c;
      root.keys.insert(root.keys.end(), nodes_[child].keys.begin(),
                       nodes_[child].keys.begin() + keyLength_);
      root.children.push_back(child);
      root.counts.push_back(sum);
    }
    entries_ += 2;
    linkAfter(n, a);
    linkAfter(a, b);
    markDirty(n);
    return;
  }
  std::uint16_t y = allocateNode();
  Node& x = nodes_[n];
  nodes_[y].level = x.level;
  nodes_[y].parent = x.parent;
  moveEntries(x, half, nodes_[y], keyLength_);
  adopt(y, 0);
  linkAfter(n, y);
  std::uint32_t moved = 0;
  for (std::uint32_t c : nodes_[y].counts) moved += c;
  std::uint16_t p = nodes_[n].parent;
  std::size_t j = indexOfChild(nodes_[p], n);
  nodes_[p].counts[j] -= moved;
  insertEntry(p, j + 1, nodes_[y].keys.data(), y, moved);
  markDirty(n);
  splitIfFull(p);
}

void BlockIndex::insertFirst(std::uint16_t dataBlock, const std::uint8_t* key,
                             std::uint32_t count) {
  if (root_ == 0) {
    root_ = allocateNode();
    nodes_[root_].level = 1;
    chainHead_ = chainTail_ = root_;
  }
  insertEntry(root_, 0, key, dataBlock, count);
  setLeafOf(dataBlock, root_);
  ++leafCount_;
}

void BlockIndex::insertAfter(std::uint16_t existing, std::uint16_t dataBlock,
                             const std::uint8_t* key, std::uint32_t count) {
  std::uint16_t n = leafOf_[existing];
  std::size_t i = indexOfChild(nodes_[n], existing);
  insertEntry(n, i + 1, key, dataBlock, count);
  setLeafOf(dataBlock, n);
  ++leafCount_;
  propagateCount(n, static_cast<long>(count));
  splitIfFull(n);
}

void BlockIndex::remove(std::uint16_t dataBlock) {
  std::uint16_t n = leafOf_[dataBlock];
  std::size_t i = indexOfChild(nodes_[n], dataBlock);
  long count = static_cast<long>(nodes_[n].counts[i]);
  propagateCount(n, -count);
  eraseEntry(n, i);
  leafOf_[dataBlock] = 0;
  --leafCount_;
  if (nodes_[n].size() == 0) {
    removeNode(n);
  } else if (i == 0) {
    propagateKey(n);
  }
  collapseRoot();
}

void BlockIndex::removeNode(std::uint16_t n) {
  if (n == root_) {
    freeNode(n);
    root_ = 0;
    return;
  }
  std::uint16_t p = nodes_[n].parent;
  std::size_t j = indexOfChild(nodes_[p], n);
  eraseEntry(p, j);
  freeNode(n);
  if (nodes_[p].size() == 0) {
    removeNode(p);
  } else if (j == 0) {
    propagateKey(p);
  }
}

void BlockIndex::collapseRoot() {
  // A root with one child takes over that child's entries, so the tree does not keep
  // levels it no longer needs and the root keeps its block number.
  while (root_ != 0 && nodes_[root_].level > 1 && nodes_[root_].size() == 1) {
    std::uint16_t child = nodes_[root_].children[0];
    Node taken = nodes_[child];
    entries_ -= 1;
    freeNode(child);
    Node& root = nodes_[root_];
    root.level = taken.level;
    root.keys = std::move(taken.keys);
    root.children = std::move(taken.children);
    root.counts = std::move(taken.counts);
    adopt(root_, 0);
    markDirty(root_);
  }
}

}  // namespace paradox
