#include "platform/paradox/memory_file_layer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace paradox {
namespace {

class MemoryFile final : public File {
 public:
  MemoryFile(MemoryFileSystem* owner, std::shared_ptr<MemoryFileSystem::Node> node, bool writable,
             std::string path)
      : owner_(owner), node_(std::move(node)), writable_(writable), path_(std::move(path)) {}

  ~MemoryFile() override {
    if (lock_ == LockKind::Exclusive) --node_->exclusiveLocks;
    if (lock_ == LockKind::Shared) --node_->sharedLocks;
  }

  IoResult read(std::uint64_t offset, void* data, std::size_t length, std::size_t* got) override {
    if (owner_->crashed()) return IoResult::Failed;
    if (int error = owner_->readFailure(path_); error != 0) {
      errno = error;
      return IoResult::Failed;
    }
    const auto& bytes = node_->data;
    *got = 0;
    if (offset >= bytes.size() || length == 0) return IoResult::Ok;
    std::size_t n = std::min<std::uint64_t>(length, bytes.size() - offset);
    std::memcpy(data, bytes.data() + offset, n);
    *got = n;
    owner_->noteRead(n);
    return IoResult::Ok;
  }

  IoResult write(std::uint64_t offset, const void* data, std::size_t length) override {
    if (!writable_) return IoResult::AccessDenied;
    bool tear = false;
    if (IoResult r = owner_->beginMutation(path_, Kind::Write, &tear); r != IoResult::Ok) {
      if (tear) put(offset, data, length / 2);
      return r;
    }
    const std::uint64_t taken = std::max<std::uint64_t>(node_->data.size(), node_->reserved);
    if (!owner_->roomFor(taken, std::max<std::uint64_t>(taken, offset + length))) {
      return IoResult::NoSpace;
    }
    put(offset, data, length);
    owner_->noteWrite(length);
    node_->modified = owner_->tick();
    return IoResult::Ok;
  }

  void put(std::uint64_t offset, const void* data, std::size_t length) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    node_->pending.push_back({offset, std::vector<std::uint8_t>(in, in + length), false});
    auto& bytes = node_->data;
    std::uint64_t end = offset + length;
    if (end > bytes.size()) bytes.resize(end, 0);
    std::memcpy(bytes.data() + offset, data, length);
  }

  IoResult sync() override {
    if (IoResult r = owner_->beginMutation(path_, Kind::Sync); r != IoResult::Ok) return r;
    node_->durable = node_->data;
    node_->pending.clear();
    owner_->noteSync();
    return IoResult::Ok;
  }

  IoResult size(std::uint64_t* bytes, std::int64_t* modified) override {
    if (owner_->crashed()) return IoResult::Failed;
    *bytes = node_->data.size();
    if (modified != nullptr) *modified = node_->modified;
    return IoResult::Ok;
  }

  IoResult truncate(std::uint64_t length) override {
    if (!writable_) return IoResult::AccessDenied;
    if (IoResult r = owner_->beginMutation(path_, Kind::Truncate); r != IoResult::Ok) return r;
    const std::uint64_t taken = std::max<std::uint64_t>(node_->data.size(), node_->reserved);
    if (length > taken && !owner_->roomFor(taken, length)) {
      return IoResult::NoSpace;
    }
    node_->data.resize(length, 0);
    node_->reserved = std::min(node_->reserved, length);
    node_->pending.push_back({length, {}, true});
    node_->modified = owner_->tick();
    return IoResult::Ok;
  }

  IoResult reserve(std::uint64_t offset, std::uint64_t length) override {
    if (!writable_) return IoResult::AccessDenied;
    if (IoResult r = owner_->beginMutation(path_, Kind::Reserve); r != IoResult::Ok) return r;
    const std::uint64_t end = offset + length;
    const std::uint64_t taken = std::max<std::uint64_t>(node_->data.size(), node_->reserved);
    if (end > taken) {
      if (!owner_->roomFor(taken, end)) return IoResult::NoSpace;
      node_->reserved = end;
    }
    return IoResult::Ok;
  }

  IoResult identity(FileIdentity* id) override {
    *id = MemoryFileSystem::identityOf(*node_);
    return IoResult::Ok;
  }

  IoResult lock(bool exclusive) override {
    if (owner_->crashed()) return IoResult::Failed;
    if (lock_ != LockKind::None) return IoResult::Ok;
    if (node_->exclusiveLocks > 0 || (exclusive && node_->sharedLocks > 0)) {
      return IoResult::WouldBlock;
    }
    if (exclusive) {
      ++node_->exclusiveLocks;
      lock_ = LockKind::Exclusive;
    } else {
      ++node_->sharedLocks;
      lock_ = LockKind::Shared;
    }
    return IoResult::Ok;
  }

 private:
  enum class LockKind { None, Shared, Exclusive };
  using Kind = MemoryFileSystem::Mutation::Kind;
  MemoryFileSystem* owner_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  bool writable_;
  std::string path_;
  LockKind lock_ = LockKind::None;
};

}  // namespace

IoResult MemoryFileSystem::beginMutation(const std::string& path, Mutation::Kind kind, bool* tear) {
  if (crashed_) return IoResult::Failed;
  ++mutations_;
  if (keepLog_) log_.push_back(Mutation{path, kind});
  if (fault_ != Fault::None && --faultAt_ == 0) {
    Fault fault = fault_;
    fault_ = Fault::None;
    if (fault == Fault::Crash || fault == Fault::TornCrash) {
      crashed_ = true;
      if (tear != nullptr) *tear = fault == Fault::TornCrash;
      return IoResult::Failed;
    }
    return IoResult::NoSpace;
  }
  return IoResult::Ok;
}

bool MemoryFileSystem::roomFor(std::uint64_t oldSize, std::uint64_t newSize) const {
  // Only growth takes room: overwriting what a file has always fits.
  return newSize <= oldSize || usedSpace() - oldSize + newSize <= spaceLimit_;
}

std::uint64_t MemoryFileSystem::usedSpace() const {
  std::uint64_t total = 0;
  for (const auto& [path, node] : files_)
    total += std::max<std::uint64_t>(node->data.size(), node->reserved);
  return total;
}

std::string MemoryFileSystem::directoryOf(const std::string& path) const {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

IoResult MemoryFileSystem::open(const std::string& path, OpenMode mode,
                                std::unique_ptr<File>* file) {
  if (crashed_) return IoResult::Failed;
  auto it = files_.find(path);
  bool writable = mode != OpenMode::ReadOnly;
  if (it == files_.end()) {
    if (mode != OpenMode::CreateOrOpen && mode != OpenMode::CreateTruncate &&
        mode != OpenMode::CreateNew)
      return IoResult::NotFound;
    if (!directoryWritable(directoryOf(path))) return IoResult::AccessDenied;
    it = files_.emplace(path, std::make_shared<Node>()).first;
    it->second->modified = tick();
  } else {
    if (mode == OpenMode::CreateNew) return IoResult::Failed;
    if (writable && it->second->readOnly) return IoResult::AccessDenied;
    if (mode == OpenMode::CreateTruncate) {
      if (IoResult r = beginMutation(path, Mutation::Kind::Write); r != IoResult::Ok) return r;
      it->second->data.clear();
      it->second->modified = tick();
    }
  }
  *file = std::make_unique<MemoryFile>(this, it->second, writable, path);
  return IoResult::Ok;
}

IoResult MemoryFileSystem::openUnnamed(const std::string& directory, std::unique_ptr<File>* file) {
  if (crashed_) return IoResult::Failed;
  if (refuseUnnamed_) return IoResult::Unsupported;
  if (!directoryWritable(directory)) return IoResult::AccessDenied;
  auto node = std::make_shared<Node>();
  node->modified = tick();
  ++unnamedMade_;
  // Its mutations are logged under the directory alone: it has no name there.
  const std::string dir = directory == "." ? std::string() : directory;
  *file = std::make_unique<MemoryFile>(this, node, true, dir + "/");
  return IoResult::Ok;
}

IoResult MemoryFileSystem::list(const std::string& directory, std::vector<std::string>* names) {
  if (crashed_) return IoResult::Failed;
  names->clear();
  std::string dir = directory == "." ? std::string() : directory;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  for (const auto& [path, node] : files_) {
    if (directoryOf(path) == dir) {
      names->push_back(dir.empty() ? path : path.substr(dir.size() + 1));
    }
  }
  return IoResult::Ok;
}

IoResult MemoryFileSystem::remove(const std::string& path) {
  if (IoResult r = beginMutation(path, Mutation::Kind::Remove); r != IoResult::Ok) return r;
  if (!directoryWritable(directoryOf(path))) return IoResult::AccessDenied;
  return files_.erase(path) ? IoResult::Ok : IoResult::NotFound;
}

IoResult MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  if (IoResult r = beginMutation(to, Mutation::Kind::Rename); r != IoResult::Ok) return r;
  if (!directoryWritable(directoryOf(to)) || !directoryWritable(directoryOf(from)))
    return IoResult::AccessDenied;
  auto it = files_.find(from);
  if (it == files_.end()) return IoResult::NotFound;
  auto node = it->second;
  files_.erase(it);
  files_[to] = node;
  return IoResult::Ok;
}

IoResult MemoryFileSystem::syncDirectory(const std::string& directory) {
  if (IoResult r = beginMutation(directory, Mutation::Kind::Sync); r != IoResult::Ok) return r;
  noteSync();
  return IoResult::Ok;
}

bool MemoryFileSystem::directoryWritable(const std::string& directory) {
  std::string dir = directory == "." ? std::string() : directory;
  return readOnlyDirectories_.count(dir) == 0;
}

bool MemoryFileSystem::modifiedTime(const std::string& path, std::int64_t* nanoseconds) {
  auto it = files_.find(path);
  if (it == files_.end()) return false;
  *nanoseconds = it->second->modified;
  return true;
}

void MemoryFileSystem::injectFault(long n, Fault fault) {
  faultAt_ = n;
  fault_ = n > 0 ? fault : Fault::None;
}

void MemoryFileSystem::clearFault() { fault_ = Fault::None; }

void MemoryFileSystem::setDirectoryReadOnly(const std::string& directory, bool readOnly) {
  if (readOnly) {
    readOnlyDirectories_.insert(directory);
  } else {
    readOnlyDirectories_.erase(directory);
  }
}

std::unique_ptr<MemoryFileSystem> MemoryFileSystem::afterCrash(Survivors survivors,
                                                               std::uint32_t seed) const {
  auto copy = std::make_unique<MemoryFileSystem>();
  std::uint32_t state = seed * 2654435761u + 1;
  for (const auto& [path, node] : files_) {
    auto fresh = std::make_shared<Node>();
    fresh->data = survivors == Survivors::Written ? node->data : node->durable;
    if (survivors == Survivors::SomeWrites) {
      for (const auto& change : node->pending) {
        state = state * 1103515245u + 12345u;
        if ((state >> 16) & 1) continue;
        if (change.setLength) {
          fresh->data.resize(change.offset, 0);
        } else {
          if (change.offset + change.bytes.size() > fresh->data.size()) {
            fresh->data.resize(change.offset + change.bytes.size(), 0);
          }
          std::copy(change.bytes.begin(), change.bytes.end(),
                    fresh->data.begin() + static_cast<long>(change.offset));
        }
      }
    }
    fresh->durable = fresh->data;
    fresh->readOnly = node->readOnly;
    fresh->modified = node->modified;
    copy->files_.emplace(path, fresh);
  }
  copy->readOnlyDirectories_ = readOnlyDirectories_;
  copy->clock_ = clock_;
  return copy;
}

FileIdentity MemoryFileSystem::identityOf(const Node& node) {
  return FileIdentity{1, reinterpret_cast<std::uintptr_t>(&node), node.data.size()};
}

IoResult MemoryFileSystem::identityAt(const std::string& path, FileIdentity* id) {
  auto it = files_.find(path);
  if (it == files_.end()) return IoResult::NotFound;
  *id = identityOf(*it->second);
  return IoResult::Ok;
}

void MemoryFileSystem::putFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  auto node = std::make_shared<Node>();
  node->data = bytes;
  node->durable = bytes;
  node->modified = tick();
  files_[path] = node;
}

bool MemoryFileSystem::getFile(const std::string& path, std::vector<std::uint8_t>* bytes) const {
  auto it = files_.find(path);
  if (it == files_.end()) return false;
  *bytes = it->second->data;
  return true;
}

void MemoryFileSystem::setReadOnly(const std::string& path, bool readOnly) {
  auto it = files_.find(path);
  if (it != files_.end()) it->second->readOnly = readOnly;
}

void MemoryFileSystem::failReads(const std::string& path, int error) {
  if (error == 0) {
    readFailures_.erase(path);
  } else {
    readFailures_[path] = error;
  }
}

int MemoryFileSystem::readFailure(const std::string& path) const {
  auto found = readFailures_.find(path);
  return found != readFailures_.end() ? found->second : 0;
}

}  // namespace paradox
