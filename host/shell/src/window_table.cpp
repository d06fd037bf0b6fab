/*
 * Finds a window's configuration by exact label; null means there is none.
 */
#include "kezo/shell/window_table.h"

namespace kezo::shell {

const WindowConfig* findWindowConfig(std::string_view label) {
  for (const WindowConfig& w : kWindowTable) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

}  // namespace kezo::shell
