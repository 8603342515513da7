// dialup <entry> [<user> <password>] | dialup h
#include <cstring>
#include <memory>
#include <string>

#include "platform/cmdline/usage.h"
#include "platform/fs/fs.h"
#include "platform/ras/ras.h"
#include "transports/dialup/dialup.h"

int main(int argc, char** argv) {
  namespace cmdline = qor::platform::cmdline;
  // Only the entry's place can hold an option: a password may begin with a dash.
  if (cmdline::RejectUnknownOption(cmdline::Arguments(argc, argv),
                                   "usage: dialup <phone-book entry> [<user> <password>] | dialup h", {}, 0, 1))
    return cmdline::kUsageExit;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  // The password is on the command line: gone from it once read, so that a
  // process listing during the dial does not show it.
  for (int i = 1; i < argc; ++i) std::memset(argv[i], 0, std::strlen(argv[i]));
  std::unique_ptr<qor::platform::ras::Library> ras;
  if (qor::platform::ras::Library::Load(&ras) != 0 || !ras) {
    if (line != "h") {
      qor::platform::fs::Remove("dialup.ok");
      qor::platform::fs::WriteFileAtomic("dialup.err", "Could not load the dial-up library.");
    }
    return 1;
  }
  return qor::transports::dialup::RunDialUp(line, *ras, {});
}
