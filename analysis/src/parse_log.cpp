// Kept apart from the summary so that programs which never read whole texts do not link the
// session.
#include "kezo/summary.h"

namespace kezo {

CombatLogSession parseLog(std::string_view text) {
  CombatLogSession session;
  session.feed(text);
  session.finish();
  return session;
}

}  // namespace kezo
