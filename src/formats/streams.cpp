/*
 * Counts a file's streams by kind and reduces the counts to what a join takes, as a set, a number
 * or words.
 */
#include "formats/streams.h"

#include <algorithm>

namespace recmux {

void StreamSet::Add(EsKind kind) {
  switch (kind) {
    case EsKind::Video: ++video; return;
    case EsKind::Audio: ++audio; return;
    case EsKind::Other: ++other; return;
  }
}

bool StreamSet::Has(EsKind kind) const {
  switch (kind) {
    case EsKind::Video: return video > 0;
    case EsKind::Audio: return audio > 0;
    case EsKind::Other: return other > 0;
  }
  return false;
}

// {1, 2, 1} becomes {1, 1, 0}, so files that differ only in extra tracks or data compare equal
// once joined.
StreamSet StreamSet::Joined() const { return {std::min(video, 1), std::min(audio, 1), 0}; }

int64_t StreamSet::streamType() const {
  if (video > 0) return audio > 0 ? 2 : 1;
  return 0;
}

std::string JoinedText(const StreamSet& s) {
  const bool v = s.Has(EsKind::Video), a = s.Has(EsKind::Audio);
  if (v && a) return "audio and video";
  if (v) return "video only";
  if (a) return "audio only";
  return "no audio or video";
}

}  // namespace recmux
