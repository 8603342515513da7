// Keys and text of a console service. On a terminal keys are read raw and
// without echo; on a pipe bytes are read as they come; the end of input means
// no more keys (never Esc).
#pragma once

#include <string>
#include <string_view>

namespace qor::platform::console {

constexpr int kEsc = 27;

// Puts the terminal (if standard input is one) into raw mode; restored by
// Restore() and at process exit.
void Open();
void Restore();
// True when a key is waiting (does not block).
bool KeyWaiting();
// The next key, or -1 when none is waiting or input has ended.
int ReadKey();
// Standard output, unbuffered.
void Write(std::string_view text);
// Standard error.
void WriteError(std::string_view text);
// The console title (an xterm title sequence on a terminal; kept for Title()).
void SetTitle(std::string_view title);
std::string Title();

}  // namespace qor::platform::console
