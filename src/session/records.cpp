#include "session/records.h"

namespace recmux {

std::vector<std::string> waitToDel;

const VedioInfo& LayoutOf(const SessionContent& session) {
  static const VedioInfo kNone;
  return session.vedioInfo ? *session.vedioInfo : kNone;
}

}  // namespace recmux
