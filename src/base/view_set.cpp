/*
 * An open-addressing hash set of string views with linear probing. Insertion grows the slot array
 * first, then probes for an equal text or the free slot to fill; lookup runs the same probe. No
 * text is ever erased, so a probe may stop at the first free slot.
 */
#include "base/view_set.h"

#include <bit>
#include <functional>
#include <stdexcept>

namespace recmux {

namespace {

// A free slot has no data; the empty text needs a place of its own to be told from it.
constexpr char kEmptyText[] = "";

uint64_t HashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The slot count that keeps `count` texts at most three quarters full.
size_t CapacityFor(size_t count) { return std::bit_ceil(count + count / 3 + 1); }

}  // namespace

ViewSet::ViewSet(std::pmr::memory_resource* memory) : slots_(memory) {}

ViewSet::ViewSet(std::initializer_list<std::string_view> texts) {
  reserve(texts.size());
  for (std::string_view text : texts) insert(text);
}

void ViewSet::reserve(size_t count) {
  if (CapacityFor(count) > slots_.size()) Rehash(CapacityFor(count));
}

size_t ViewSet::Find(std::string_view text, uint64_t hash) const {
  // Needs at least one slot: with none, the mask would wrap to all ones.
  const size_t mask = slots_.size() - 1;
  const auto high = static_cast<uint32_t>(hash >> 32);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {  // a free slot always remains
    const Slot& s = slots_[i];
    if (!s.data) return i;
    if (s.hashHigh == high && s.length == text.size() &&
        std::string_view(s.data, s.length) == text)
      return i;
  }
}

bool ViewSet::insert(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::length_error("ViewSet: text too long");
  if (text.empty()) text = std::string_view(kEmptyText, 0);
  // Comes before Find, which needs a free slot; even a duplicate can thus grow the array.
  reserve(size_ + 1);
  const uint64_t hash = HashOf(text);
  Slot& s = slots_[Find(text, hash)];
  if (s.data) return false;
  s = {text.data(), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(hash >> 32)};
  ++size_;
  return true;
}

size_t ViewSet::count(std::string_view text) const {
  if (slots_.empty() || text.size() > UINT32_MAX) return 0;
  return slots_[Find(text, HashOf(text))].data ? 1 : 0;
}

std::vector<std::string_view> ViewSet::Items() const {
  std::vector<std::string_view> items;
  items.reserve(size_);
  for (const Slot& s : slots_)
    if (s.data) items.emplace_back(s.data, s.length);
  return items;
}

void ViewSet::Rehash(size_t capacity) {
  // Same allocator, as swapping pmr vectors with unequal ones is undefined.
  std::pmr::vector<Slot> old(capacity, slots_.get_allocator());
  old.swap(slots_);
  const size_t mask = capacity - 1;
  for (const Slot& s : old) {
    if (!s.data) continue;
    // Slots lack the hash's lower half, so it is computed again.
    size_t i = HashOf(std::string_view(s.data, s.length)) & mask;
    while (slots_[i].data) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace recmux
