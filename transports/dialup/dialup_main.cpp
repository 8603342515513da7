// dialup <entry> [<user> <password>] | dialup h
#include <memory>
#include <string>

#include "platform/fs/fs.h"
#include "platform/ras/ras.h"
#include "transports/dialup/dialup.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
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
