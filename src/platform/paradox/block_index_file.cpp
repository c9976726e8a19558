// The index as NAME.PX holds it: reading the tree from its blocks (whole, or the levels
// above the leaves with each leaf read when first reached), writing a block's image, and
// checking the tree against what the file must hold together.
#include <algorithm>
#include <cstring>

#include "platform/paradox/block_index.h"
#include "platform/paradox/codec.h"
#include "platform/paradox/format.h"

namespace paradox {
namespace {

constexpr std::uint32_t kMaxStoredCount = 32767;  // counts are stored as S values
constexpr int kMaxLevels = 16;

// Reads an index block's links and entries into `node` (whose level is set); counts as
// stored, a count below one read as zero. False when the block's size word is impossible.
bool decodeIndexBlock(const std::uint8_t* image, std::size_t keyLength, std::uint32_t blockSize,
                      BlockIndex::Node* node) {
  const std::size_t entrySize = keyLength + format::entry::kTail;
  const std::size_t physical = (blockSize - format::kBlockHeaderSize) / entrySize;
  node->next = format::nextOf(image);
  node->prev = format::prevOf(image);
  int used = format::addDataSizeOf(image);
  if (used < 0 || used % static_cast<int>(entrySize) != 0) return false;
  std::size_t count = static_cast<std::size_t>(used) / entrySize + 1;
  if (count > physical) return false;
  node->keys.resize(count * keyLength);
  node->children.resize(count);
  node->counts.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e =
        format::recordIn(image, static_cast<int>(i), static_cast<int>(entrySize));
    std::memcpy(node->keys.data() + i * keyLength, e, keyLength);
    // Block numbers above 32767 wrap into the negative S values; read them back unsigned.
    node->children[i] =
        static_cast<std::uint16_t>(decodeShort(e + keyLength + format::entry::kChild));
    std::int16_t stored = decodeShort(e + keyLength + format::entry::kCount);
    node->counts[i] = stored > 0 ? static_cast<std::uint32_t>(stored) : 0;
  }
  return true;
}

}  // namespace

// A breadth-first read of the tree's blocks: the blocks met so far, in the order read.
struct BlockIndex::TreeWalk {
  std::uint16_t fileBlocks = 0;
  std::uint16_t dataBlocks = 0;
  bool readsLeaves = true;  // false: leaves are left to be read when a look-up reaches them
  std::vector<bool> inTree;
  std::vector<std::uint16_t> order;
};

// Reads block `n` into its node (whose level is set) and checks each entry: a leaf's name
// data blocks, each once, of one record or more; an upper block's name blocks of the index
// file not yet in the tree, of one record or more, which join the walk one level down (a
// leaf marked unread when the walk leaves leaves for later). Null when the block holds
// together, else what is wrong with it.
const char* BlockIndex::readNode(std::uint16_t n, const ReadBlock& readBlock, TreeWalk* walk) {
  const std::uint8_t* image = readBlock(n);
  if (image == nullptr) return "index block unreadable";
  Node& node = nodes_[n];
  if (!decodeIndexBlock(image, static_cast<std::size_t>(keyLength_), blockSize_, &node))
    return "index block size word";
  for (std::size_t i = 0; i < node.size(); ++i) {
    const std::uint16_t child = node.children[i];
    if (node.level == 1) {
      if (child == 0 || child > walk->dataBlocks) return "index names a block outside the data";
      if (leafOf_[child] != 0) return "index names a data block twice";
      if (node.counts[i] < 1) return "index count below one";
      leafOf_[child] = n;
      ++leafCount_;
      continue;
    }
    if (child == 0 || child > walk->fileBlocks || walk->inTree[child])
      return "index tree malformed";
    if (node.counts[i] < 1) return "index count below one";
    walk->inTree[child] = true;
    Node& below = nodes_[child];
    below.level = static_cast<std::uint8_t>(node.level - 1);
    below.parent = n;
    if (below.level > 1 || walk->readsLeaves) {
      walk->order.push_back(child);
    } else {
      below.loaded = false;
    }
  }
  return nullptr;
}

bool BlockIndex::load(std::uint16_t root, std::uint8_t levels, std::uint16_t fileBlocks,
                      std::uint16_t firstFree, std::uint16_t firstInChain, std::uint16_t dataBlocks,
                      const ReadBlock& readBlock, std::string* problem) {
  reset(keyLength_, blockSize_, dataBlocks);
  nodes_.assign(static_cast<std::size_t>(fileBlocks) + 1, Node{});
  TreeWalk walk{fileBlocks, dataBlocks, true, std::vector<bool>(nodes_.size(), false), {}};
  const std::vector<bool>& inTree = walk.inTree;
  const std::vector<std::uint16_t>& order = walk.order;

  auto fail = [problem](const std::string& text) {
    *problem = text;
    return false;
  };
  if (levels > kMaxLevels) return fail("too many index levels");
  if (levels > 0) {
    if (root == 0 || root > fileBlocks) return fail("index root outside the file");
    nodes_[root].level = levels;
    walk.inTree[root] = true;
    walk.order.push_back(root);
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (const char* wrong = readNode(order[k], readBlock, &walk)) return fail(wrong);
    entries_ += static_cast<std::uint32_t>(nodes_[order[k]].size());
  }
  // Upper counts are recomputed from the leaves; a stored count must agree where it fits.
  for (std::size_t k = order.size(); k-- > 0;) {
    Node& node = nodes_[order[k]];
    if (node.level == 1) continue;
    for (std::size_t i = 0; i < node.size(); ++i) {
      const Node& below = nodes_[node.children[i]];
      std::uint32_t sum = 0;
      for (std::uint32_t c : below.counts) sum += c;
      if (sum <= kMaxStoredCount && node.counts[i] != sum) return fail("index count disagrees");
      node.counts[i] = sum;
      if (std::memcmp(keyAt(node, i), below.keys.data(), keyLength_) != 0)
        return fail("index key disagrees");
    }
  }
  root_ = levels > 0 ? root : 0;
  nodeCount_ = order.size();
  const std::uint8_t* last = nullptr;
  if (root_ != 0 && !checkOrder(root_, &last, problem)) return false;
  // The chain of index blocks must link exactly the blocks of the tree.
  std::vector<bool> seen(nodes_.size(), false);
  std::size_t chained = 0;
  std::uint16_t prev = 0;
  chainHead_ = order.empty() ? 0 : firstInChain;
  for (std::uint16_t n = chainHead_; n != 0; n = nodes_[n].next) {
    if (n > fileBlocks || !inTree[n] || seen[n]) return fail("index chain broken");
    if (nodes_[n].prev != prev) return fail("index chain links disagree");
    seen[n] = true;
    ++chained;
    prev = n;
  }
  chainTail_ = prev;
  if (chained != order.size()) return fail("index chain misses blocks");
  std::vector<std::uint16_t> freeList;
  for (std::uint16_t n = firstFree; n != 0;) {
    if (n > fileBlocks || inTree[n] || seen[n]) return fail("index free list broken");
    seen[n] = true;
    freeList.push_back(n);
    const std::uint8_t* image = readBlock(n);
    if (image == nullptr) return fail("index block unreadable");
    n = format::nextOf(image);
  }
  freeNodes_.assign(freeList.rbegin(), freeList.rend());
  return true;
}

// `last` points at the greatest leaf key seen so far (null before the first); the keys
// stay where they are while the check runs.
bool BlockIndex::checkOrder(std::uint16_t n, const std::uint8_t** last, std::string* problem,
                            std::uint8_t lowest) const {
  const Node& node = nodes_[n];
  if (node.size() == 0) {
    *problem = "empty index block";
    return false;
  }
  for (std::size_t i = 0; i < node.size(); ++i) {
    if (node.level <= lowest) {
      const std::uint8_t* key = keyAt(node, i);
      if (*last != nullptr && keyLength_ > 0 && compareKeys(*last, key, keyLength_) >= 0) {
        *problem = "index keys out of order";
        return false;
      }
      *last = key;
    } else if (!checkOrder(node.children[i], last, problem, lowest)) {
      return false;
    }
  }
  return true;
}

bool BlockIndex::loadUpper(std::uint16_t root, std::uint8_t levels, std::uint16_t fileBlocks,
                           std::uint16_t dataBlocks, std::uint32_t records, ReadBlock readBlock,
                           std::string* problem) {
  reset(keyLength_, blockSize_, dataBlocks);
  auto fail = [problem](const std::string& text) {
    *problem = text;
    return false;
  };
  if (levels < 2 || levels > kMaxLevels) return fail("index levels");
  if (root == 0 || root > fileBlocks) return fail("index root outside the file");
  nodes_.assign(static_cast<std::size_t>(fileBlocks) + 1, Node{});
  // The upper levels, breadth first.
  TreeWalk walk{fileBlocks, dataBlocks, false, std::vector<bool>(nodes_.size(), false), {root}};
  const std::vector<std::uint16_t>& order = walk.order;
  nodes_[root].level = levels;
  walk.inTree[root] = true;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (const char* wrong = readNode(order[k], readBlock, &walk)) return fail(wrong);
  }
  // Between upper levels the keys can be checked now; a leaf's own are checked when read.
  for (std::uint16_t n : order) {
    const Node& node = nodes_[n];
    if (node.level < 3) continue;
    for (std::size_t i = 0; i < node.size(); ++i) {
      if (std::memcmp(keyAt(node, i), nodes_[node.children[i]].keys.data(), keyLength_) != 0) {
        return fail("index key disagrees");
      }
    }
  }
  root_ = root;
  const std::vector<std::uint32_t>& top = nodes_[root_].counts;
  if (std::none_of(top.begin(), top.end(), [](std::uint32_t c) { return c >= kMaxStoredCount; }) &&
      totalRecords() != records) {
    return fail("index count disagrees");
  }
  const std::uint8_t* last = nullptr;
  if (!checkOrder(root_, &last, problem, 2)) return false;
  partial_ = true;
  dataBlocks_ = dataBlocks;
  source_ = std::move(readBlock);
  return true;
}

// Reads leaf `n` of a partly read index and checks it against its parent's entry.
bool BlockIndex::readLeaf(std::uint16_t n) {
  const std::uint8_t* image = source_ ? source_(n) : nullptr;
  if (image == nullptr) return false;
  Node fresh;
  fresh.level = 1;
  fresh.parent = nodes_[n].parent;
  if (!decodeIndexBlock(image, static_cast<std::size_t>(keyLength_), blockSize_, &fresh))
    return false;
  const Node& parent = nodes_[fresh.parent];
  const std::size_t j = indexOfChild(parent, n);
  if (j == parent.size() || std::memcmp(keyAt(parent, j), fresh.keys.data(), keyLength_) != 0)
    return false;
  const std::uint8_t* bound = upperBoundOf(n);
  const std::uint32_t stored = parent.counts[j];
  std::uint32_t sum = 0;
  std::size_t claimed = 0;  // entries whose data blocks this leaf has taken in leafOf_
  bool sound = true;
  for (; sound && claimed < fresh.size(); ++claimed) {
    const std::size_t i = claimed;
    std::uint16_t child = fresh.children[i];
    sound = child != 0 && child <= dataBlocks_ && leafOf_[child] == 0 && fresh.counts[i] >= 1 &&
            (i == 0 || compareKeys(keyAt(fresh, i - 1), keyAt(fresh, i), keyLength_) < 0);
    if (!sound) break;
    leafOf_[child] = n;
    sum += fresh.counts[i];
  }
  sound = sound &&
          (bound == nullptr || compareKeys(keyAt(fresh, fresh.size() - 1), bound, keyLength_) < 0);
  // A stored count holds the sum when it fits, and is capped otherwise.
  sound = sound && (stored < kMaxStoredCount ? sum == stored : sum >= kMaxStoredCount);
  if (!sound) {
    for (std::size_t i = 0; i < claimed; ++i) leafOf_[fresh.children[i]] = 0;
    return false;
  }
  nodes_[n] = std::move(fresh);
  return true;
}

void BlockIndex::serialize(std::uint16_t number, std::vector<std::uint8_t>* image) const {
  image->assign(blockSize_, 0);
  std::uint8_t* b = image->data();
  const Node& node = nodes_[number];
  const int entrySize = keyLength_ + static_cast<int>(format::entry::kTail);
  if (node.level == 0) {
    auto it = std::find(freeNodes_.begin(), freeNodes_.end(), number);
    std::uint16_t next = (it == freeNodes_.end() || it == freeNodes_.begin()) ? 0 : *(it - 1);
    format::setNext(b, next);
    format::setRecordCount(b, 0, entrySize);
    return;
  }
  format::setNext(b, node.next);
  format::setPrev(b, node.prev);
  format::setRecordCount(b, static_cast<int>(node.size()), entrySize);
  for (std::size_t i = 0; i < node.size(); ++i) {
    std::uint8_t* e = format::recordIn(b, static_cast<int>(i), entrySize);
    std::memcpy(e, keyAt(node, i), keyLength_);
    encodeShort(static_cast<std::int16_t>(node.children[i]),
                e + keyLength_ + format::entry::kChild);
    encodeShort(static_cast<std::int16_t>(std::min(node.counts[i], kMaxStoredCount)),
                e + keyLength_ + format::entry::kCount);
    encodeShort(0, e + keyLength_ + format::entry::kReserved);
  }
}

bool BlockIndex::verify(std::string* problem) const {
  if (root_ == 0) {
    if (leafCount_ != 0) {
      *problem = "empty index with leaves";
      return false;
    }
    return true;
  }
  std::size_t leaves = 0;
  std::size_t nodes = 0;
  std::vector<std::uint16_t> stack{root_};
  while (!stack.empty()) {
    std::uint16_t n = stack.back();
    stack.pop_back();
    ++nodes;
    const Node& node = nodes_[n];
    if (node.size() == 0 || node.size() > maxEntries_ + 1) {
      *problem = "index block size";
      return false;
    }
    for (std::size_t i = 0; i < node.size(); ++i) {
      std::uint16_t child = node.children[i];
      if (node.level == 1) {
        ++leaves;
        if (leafOf_[child] != n) {
          *problem = "leaf map disagrees";
          return false;
        }
        continue;
      }
      const Node& below = nodes_[child];
      if (below.parent != n || below.level + 1 != node.level) {
        *problem = "parent link disagrees";
        return false;
      }
      std::uint32_t sum = 0;
      for (std::uint32_t c : below.counts) sum += c;
      if (sum != node.counts[i] ||
          std::memcmp(keyAt(node, i), below.keys.data(), keyLength_) != 0) {
        *problem = "upper entry disagrees";
        return false;
      }
      stack.push_back(child);
    }
  }
  if (leaves != leafCount_ || nodes != nodeCount_) {
    *problem = "index counts disagree";
    return false;
  }
  const std::uint8_t* last = nullptr;
  return checkOrder(root_, &last, problem);
}

}  // namespace paradox
