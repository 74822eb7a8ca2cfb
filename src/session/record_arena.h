#pragma once
// One arena for the segment records that the folder scan makes, their names and the set of
// the present segment names.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string_view>

#include "session/records.h"

namespace recmux {

// Memory taken from the system in large blocks, handed out in order and released all at
// once, in place of one allocation per record and per name. A segment record made here
// shares the ownership of the arena (its TsPtr counts as a holder of the arena), so the
// arena lives exactly as long as the last of its records, or of other holders.
class RecordArena : public std::enable_shared_from_this<RecordArena> {
 public:
  // A new, empty arena.
  static std::shared_ptr<RecordArena> Make();

  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;
  ~RecordArena();

  // A copy of `text` that lives as long as the arena.
  std::string_view Keep(std::string_view text);

  // A segment record in the arena, named by a copy of `fileName`, not lost.
  TsPtr MakeTs(std::string_view fileName, int64_t startAt, double duration);

  // The arena as a memory resource, for containers that live in it.
  std::pmr::memory_resource* resource() { return pool_.get(); }

 private:
  RecordArena();

  std::unique_ptr<std::pmr::memory_resource> pool_;
};

}  // namespace recmux
