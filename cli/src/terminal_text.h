#pragma once
// Text from logs and file systems shown on a terminal. Names and file names can carry control
// characters (ESC sequences clear the screen, move the cursor or retitle the window), so what
// goes to a terminal has them written out as "\x1b"; what goes to a pipe or file keeps its bytes.
#include <string>
#include <string_view>

namespace kezo::cli {

// C0 controls except TAB and LF, DEL and the C1 controls (U+0080 to U+009F, and a lone byte
// 0x80 to 0x9F that is not part of a UTF-8 character) as \xNN; everything else unchanged.
std::string escapeControls(std::string_view text);

// escapeControls when the stream is a terminal, else the text as it is.
inline std::string shownOn(bool terminal, std::string_view text) {
  return terminal ? escapeControls(text) : std::string(text);
}

}  // namespace kezo::cli
