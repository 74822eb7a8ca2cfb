#include "session/record_arena.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace recmux {

namespace {

// Records in the arena are never destroyed one by one: the arena's memory goes as a whole.
static_assert(std::is_trivially_destructible_v<TsContent>);

constexpr size_t kHugePage = size_t{2} << 20;  // 2 MiB
constexpr size_t kBlock = 2 * kHugePage;

uintptr_t RoundUp(uintptr_t n, size_t to) { return (n + to - 1) / to * to; }

// Memory handed out in order from large blocks, and given back only all at once. The
// blocks come straight from the system, lie on 2 MiB boundaries and are marked for
// transparent huge pages: a large folder fills tens of megabytes in one go, and a page
// fault per 2 MiB instead of one per 4 KiB saves a good part of the scan's time. Where the
// system gives no huge pages the advice is ignored; pages never touched take no memory.
class BlockPool final : public std::pmr::memory_resource {
 public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() override {
    for (const auto& [start, size] : blocks_) ::munmap(start, size);
  }

 private:
  // Alignments are those of the records and of container nodes, far below a page.
  void* do_allocate(size_t bytes, size_t alignment) override {
    uintptr_t at = RoundUp(next_, alignment);
    if (blocks_.empty() || at + bytes > end_) {
      // A large request (the set's bucket array) gets a block of its own, and the current
      // block stays in use.
      if (bytes > kBlock / 4) return NewBlock(RoundUp(bytes, kHugePage));
      at = reinterpret_cast<uintptr_t>(NewBlock(kBlock));
      end_ = at + kBlock;
    }
    next_ = at + bytes;
    return reinterpret_cast<void*>(at);
  }

  void do_deallocate(void*, size_t, size_t) override {}  // all at once, in the destructor

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  // Maps `size` bytes (a multiple of 2 MiB) on a 2 MiB boundary.
  void* NewBlock(size_t size) {
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    // Keep the aligned middle; give the head and the tail back.
    const auto rawStart = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = RoundUp(rawStart, kHugePage);
    if (start > rawStart) ::munmap(raw, start - rawStart);
    const uintptr_t tail = rawStart + size + kHugePage - (start + size);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(start + size), tail);
    void* block = reinterpret_cast<void*>(start);
    ::madvise(block, size, MADV_HUGEPAGE);
    blocks_.emplace_back(block, size);
    return block;
  }

  std::vector<std::pair<void*, size_t>> blocks_;
  uintptr_t next_ = 0;  // the free part of the current block
  uintptr_t end_ = 0;
};

}  // namespace

RecordArena::RecordArena() : pool_(std::make_unique<BlockPool>()) {}

RecordArena::~RecordArena() = default;

std::shared_ptr<RecordArena> RecordArena::Make() {
  return std::shared_ptr<RecordArena>(new RecordArena());
}

std::string_view RecordArena::Keep(std::string_view text) {
  if (text.empty()) return {};
  char* bytes = static_cast<char*>(pool_->allocate(text.size(), 1));
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

TsPtr RecordArena::MakeTs(std::string_view fileName, int64_t startAt, double duration) {
  const std::string_view name = Keep(fileName);
  void* place = pool_->allocate(sizeof(TsContent), alignof(TsContent));
  auto* ts = ::new (place) TsContent{name, startAt, duration, false};
  // Shares the ownership of the arena and points at the record.
  return TsPtr(shared_from_this(), ts);
}

}  // namespace recmux
