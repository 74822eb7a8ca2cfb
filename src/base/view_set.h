#pragma once
// A set of texts for membership tests that holds views of them, kept flat: one array of
// slots, each with the text's place, length and part of its hash, so that a lookup touches
// one slot (mostly one cache line) and, on a match, the text itself.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace recmux {

class ViewSet {
 public:
  // An empty set whose slot array comes from `memory`.
  explicit ViewSet(std::pmr::memory_resource* memory = std::pmr::get_default_resource());
  // A set of `texts` (views of them: the texts must outlive the set).
  ViewSet(std::initializer_list<std::string_view> texts);

  // Makes room for `count` texts in all, so that inserting them moves nothing.
  void reserve(size_t count);

  // Adds a view of `text`, which must outlive the set; false when an equal text is in
  // already. Texts of 4 GiB or more are refused (std::length_error).
  bool insert(std::string_view text);

  // 1 when a text equal to `text` (byte for byte) is in the set, else 0.
  size_t count(std::string_view text) const;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The texts, in no particular order.
  std::vector<std::string_view> Items() const;

 private:
  struct Slot {
    const char* data = nullptr;  // none: the slot is free
    uint32_t length = 0;
    uint32_t hashHigh = 0;  // the upper half of the text's hash
  };

  // The slot holding `text`, or the free slot where it would go.
  size_t Find(std::string_view text, uint64_t hash) const;
  // Moves every text into a slot array of `capacity` (a power of two).
  void Rehash(size_t capacity);

  std::pmr::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace recmux
