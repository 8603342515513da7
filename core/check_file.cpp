/*
 * Tests whether a file can be used before it is accessed, and can tell the user why not. CheckFile
 * resolves the name through the gateway state, then takes one of two paths: a single look at
 * existence, or trial opens repeated while the answer is access denied. Both give 0 or a DOS code,
 * and a nonzero code raises a box only when messages are wanted. The trial handle is closed again
 * at once, so a 0 describes the moment of the test and reserves nothing.
 */
#include "core/check_file.h"

#include "core/file_mode.h"
#include "core/gateway_state.h"
#include "platform/clock/clock.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

// Matches anywhere in the name, so a full path ending in "GATES\PRIV.DB" counts. Case matters:
// "priv.db" is no match.
bool IsUserDirectoryFile(std::string_view name) {
  for (std::string_view f : {"GROUP.DB", "PRIV.DB", "PRIV.QOR", "PRIV.INT"})
    if (name.find(f) != std::string_view::npos) return true;
  return false;
}

// The text before the last separator, trailing separators removed first.
std::string DirectoryPart(std::string_view name) {
  while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.remove_suffix(1);
  auto pos = name.find_last_of("\\/");
  return pos == std::string_view::npos ? std::string() : std::string(name.substr(0, pos));
}

int ExistenceTest(const std::string& path, bool showMessages) {
  int code = 0;
  if (!fs::Exists(path) || fs::IsDirectory(path)) {
    std::string dir = DirectoryPart(path);
    // A missing parent directory gives code 3, anything else 2. A bare name has no parent to look
    // at and so gives 2, as does a directory bearing the file's name.
    code = (!dir.empty() && !fs::IsDirectory(dir)) ? fs::kPathNotFound : fs::kFileNotFound;
  }
  if (code != 0 && showMessages)
    ui::MessageBox(platform::display::DisplayPath(path) + " could not be found!", "I/O Error #2", ui::Icon::kStop);
  return code;
}

int TryOpen(std::string_view fileName) {
  fs::File f;
  int code = OpenWithMode(fileName, kModeRead, fs::Disposition::kOpenExisting, &f);
  f.Close();
  return code;
}

}  // namespace

std::string CheckFileMessage(std::string_view fileName, int code) {
  switch (code) {
    case 2: return std::string(fileName) + " could not be found!";
    case 3: return DirectoryPart(fileName) + " could not be found!";
    case 4: return "Too many open files!";
    case 5: return "File access denied!\r\nCan not access " + std::string(fileName);
    case 6: return "Invalid file handle!";
    case 100: return "Disk read error!";
    case 152: return "Drive not ready!";
    case 158: return "Sector not found!";
    case 162: return "Hardware failure!";
    default: return {};
  }
}

int CheckFile(const GatewayState& state, std::string_view fileName, bool showMessages, bool existsOnly) {
  if (state.UserCacheOn && IsUserDirectoryFile(fileName)) return 0;
  // The boxes name the file as it is on disk.
  const std::string path = state.Path(fileName);
  if (existsOnly) return ExistenceTest(path, showMessages);

  auto& clk = platform::clock::Current();
  // -1 means no refusal yet. The wait is counted from the first refusal, not from entry: refused
  // at 5000 ms, it ends at 15000.
  std::int64_t deadline = -1;
  int code;
  for (;;) {
    code = TryOpen(path);
    // One message is handled per attempt, so the window still reacts during a long wait.
    ui::PumpOne();
    if (code != fs::kAccessDenied) break;
    std::int64_t now = clk.MonotonicMillis();
    if (deadline < 0) deadline = now + kOpenTestWaitMs;
    if (now >= deadline) break;
    // Another program holds the file: sleep a little between attempts
    // rather than spin, against a deadline no clock change can move.
    std::int64_t left = deadline - now;
    // With 7 ms left it sleeps 7, not 20, which puts the last attempt at the deadline.
    clk.Sleep(left < kOpenTestPollMs ? left : kOpenTestPollMs);
  }
  if (code != 0 && showMessages)
    ui::MessageBox(CheckFileMessage(platform::display::DisplayPath(path), code), "I/O error #" + std::to_string(code),
                   ui::Icon::kStop);
  return code;
}

}  // namespace qor::core
