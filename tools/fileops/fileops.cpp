// fileops: file operations the way the gateway does them, from the command
// line.
//
//   fileops hold FILE MODE MILLIS READYFILE
//       Opens FILE with the share mode MODE (0, 1, 2, 18 or 32), writes
//       READYFILE ("held", or "failed CODE" when the open was refused) and
//       holds the file until MILLIS have passed or READYFILE is deleted.
//   fileops copy SOURCE TARGET     CopyFileBlocks
//   fileops move SOURCE TARGET     MoveFileByCopy
//
// Exit code 0 on success, 1 when the operation failed, 2 on bad usage,
// 3 on an I/O error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/file_mode.h"
#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "platform/clock/clock.h"
#include "platform/cmdline/usage.h"
#include "platform/fs/fs.h"

namespace {

namespace fs = qor::platform::fs;
namespace clk = qor::platform::clock;

int Usage() {
  std::fputs("usage: fileops hold FILE MODE MILLIS READYFILE\n"
             "       fileops copy SOURCE TARGET\n"
             "       fileops move SOURCE TARGET\n",
             stderr);
  return 2;
}

int Hold(const std::string& file, int mode, long long millis, const std::string& ready) {
  fs::File f;
  int code = qor::core::OpenWithMode(file, mode, fs::Disposition::kOpenAlways, &f);
  fs::WriteFileAtomic(ready, code == 0 ? "held" : "failed " + std::to_string(code));
  if (code != 0) return 1;
  const long long deadline = clk::MonotonicMillis() + millis;
  while (clk::MonotonicMillis() < deadline && fs::Exists(ready)) clk::Sleep(10);
  f.Close();
  fs::Remove(ready);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Names and numbers only: an option is one it cannot use.
  if (qor::platform::cmdline::RejectUnknownOption(
          qor::platform::cmdline::Arguments(argc, argv),
          "usage: fileops hold FILE MODE MILLIS READYFILE | copy SOURCE TARGET | move SOURCE TARGET"))
    return qor::platform::cmdline::kUsageExit;
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  try {
    if (cmd == "hold" && argc == 6)
      return Hold(argv[2], std::atoi(argv[3]), std::atoll(argv[4]), argv[5]);
    if (cmd == "copy" && argc == 4) return qor::core::CopyFileBlocks(argv[2], argv[3]) ? 0 : 1;
    if (cmd == "move" && argc == 4) {
      const qor::core::GatewayState state;   // names as given, from the working directory
      return qor::core::MoveFileByCopy(state, argv[2], argv[3]) ? 0 : 1;
    }
  } catch (const qor::core::IoError& e) {
    std::fprintf(stderr, "fileops: %s\n", e.what());
    return 3;
  }
  return Usage();
}
