#include "connectors/modem/mcilink/mci_files.h"

#include "connectors/modem/common/text_file.h"
#include "core/message_queue.h"
#include "core/process_time.h"
#include "platform/fs/fs.h"

namespace qor::connectors::mcilink {

namespace fs = platform::fs;
using modem::TextFile;

namespace {

// Names repeat within a hundredth of a second; this many draws span well
// over a minute of names.
constexpr int kMaxDraws = 10000;
// Test opens failing for a reason other than "not found" (no folder, no
// rights) will not get better by drawing on.
constexpr int kMaxOtherFailures = 20;

}  // namespace

std::optional<std::string> UniqueName(const std::string& dir, std::initializer_list<const char*> extensions,
                                      NameTest test, modem::ModemLog& log) {
  int otherFailures = 0;
  for (int draw = 0; draw < kMaxDraws && otherFailures < kMaxOtherFailures; ++draw) {
    std::string name = core::MakeMessageName();
    bool free = true;
    for (const char* ext : extensions) {
      std::string path = fs::Join(dir, name + ext);
      if (test == NameTest::kExists) {
        if (fs::Exists(path)) free = false;
      } else {
        fs::File probe;
        int rc = fs::Open(path, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &probe);
        if (rc == fs::kOk || rc == fs::kAccessDenied) {
          free = false;
        } else if (rc != fs::kFileNotFound) {
          free = false;
          ++otherFailures;
        }
      }
      if (!free) break;
    }
    if (free) return name;
    // The next hundredth of a second gives the next name.
    core::SleepMilliseconds(10);
  }
  log.Write("No free file name in " + dir);
  return std::nullopt;
}

void WriteMciReceipt(const std::string& moduleDir, modem::ModemLog& log, const std::string& login,
                     const std::string& requestLine, const std::string& subject, const std::string& text) {
  std::string dir = fs::Join(moduleDir, "RECEIPT");
  fs::MakeDirectory(dir);
  std::optional<std::string> name = UniqueName(dir, {".RPT"}, NameTest::kExists, log);
  if (!name) return;
  TextFile file(fs::Join(dir, *name + ".RPT"));
  if (modem::CreateTextFile(file, log) != 0) return;
  file.WriteLine("101 " + login);
  file.WriteLine("201 " + requestLine);
  file.WriteLine("301 " + subject);
  file.WriteLine("900 " + text);
  modem::CloseTextFile(file, log);
}

}  // namespace qor::connectors::mcilink
