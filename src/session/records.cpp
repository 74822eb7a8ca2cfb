#include "session/records.h"

#include <cmath>

#include "base/format.h"

namespace recmux {

bool ListedLength(double seconds) {
  return std::isfinite(seconds) && seconds > 0 && seconds <= 86400 &&
         FixedSix(seconds) != "0.000000";
}

TsPtr MakeTs(std::string_view fileName, int64_t startAt, double duration, bool lost) {
  // The record and the string that holds its name share one owner; the view is taken once
  // the string sits at its final place.
  struct Holder {
    TsContent ts;
    std::string name;
  };
  auto holder = std::make_shared<Holder>();
  holder->name.assign(fileName);
  holder->ts = TsContent{holder->name, startAt, duration, lost};
  TsContent* ts = &holder->ts;
  return TsPtr(std::move(holder), ts);
}

const VedioInfo& LayoutOf(const SessionContent& session) {
  static const VedioInfo kNone;
  return session.vedioInfo ? *session.vedioInfo : kNone;
}

}  // namespace recmux
