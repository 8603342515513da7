/*
 * Finds free file names, ties queued outbound files to their error reports, and writes receipts. A
 * link is a small file named like the outbound file; it holds the report's name and a stamp of the
 * file's size and time. The caller passes the OutboundStamp value to LinkReport and later a fresh
 * one to LinkedReport, which gives the report only while the two agree. Links and receipts are
 * written through a temporary. Nothing is remembered between calls except on disk.
 */
#include "connectors/modem/mcilink/mci_files.h"

#include "connectors/modem/common/queue_files.h"
#include "connectors/modem/common/text_file.h"
#include "core/message_queue.h"
#include "core/process_time.h"
#include "platform/display/display_path.h"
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

// A name is free only when it is unused with every extension given. Nothing is created here, so
// the caller makes the file itself.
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
        // Access denied means that a file is there but held or protected, so the name is taken and
        // does not count as a failure of the folder.
        if (rc == fs::kOk || rc == fs::kAccessDenied) {
          free = false;
        } else if (rc != fs::kFileNotFound) {
          free = false;
          ++otherFailures;
        }
      }
      // One extension in use rules the name out, so a draw adds at most one to otherFailures.
      if (!free) break;
    }
    if (free) return name;
    // The next hundredth of a second gives the next name.
    core::SleepMilliseconds(10);
  }
  log.Write("No free file name in " + platform::display::DisplayPath(dir));
  return std::nullopt;
}

// A file rewritten under the same name gets another stamp: size 1 and time 2 give "1 2".
std::string OutboundStamp(const std::string& outboundPath) {
  std::int64_t size = -1, mtime = -1;
  fs::GetFileSize(outboundPath, &size);
  fs::GetFileTimeNanos(outboundPath, &mtime);
  return std::to_string(size) + " " + std::to_string(mtime);
}

std::optional<std::string> LinkedReport(const std::string& moduleDir, const std::string& outName,
                                        const std::string& stamp) {
  std::string text;
  if (fs::ReadFile(fs::Join(fs::Join(moduleDir, kLinkFolder), outName), &text) != fs::kOk) return std::nullopt;
  std::size_t end = text.find("\r\n");
  // The rest must match exactly: for "QORDDDDD\r\n1 2\r\n" the stamp has to be "1 2".
  if (end == std::string::npos || text.substr(end + 2) != stamp + "\r\n") return std::nullopt;
  std::string report = text.substr(0, end);
  // Only a name of our own, never a path.
  if (report.size() != 8 || report.rfind("QOR", 0) != 0) return std::nullopt;
  return report;
}

int LinkReport(const std::string& moduleDir, const std::string& outName, const std::string& stamp,
               const std::string& reportName) {
  const std::string dir = fs::Join(moduleDir, kLinkFolder);
  fs::MakeDirectory(dir);
  return modem::WriteThroughTemporary(fs::Join(dir, outName), reportName + "\r\n" + stamp + "\r\n");
}

void UnlinkReport(const std::string& moduleDir, const std::string& outName) {
  fs::Remove(fs::Join(fs::Join(moduleDir, kLinkFolder), outName));
}

void WriteMciReceipt(const std::string& moduleDir, modem::ModemLog& log, const std::string& login,
                     const std::string& requestLine, const std::string& subject, const std::string& text) {
  std::string dir = fs::Join(moduleDir, "RECEIPT");
  fs::MakeDirectory(dir);
  // The .RPT.$$$ name is tested too, so a receipt still being written keeps its name.
  std::optional<std::string> name = UniqueName(dir, {".RPT", ".RPT.$$$"}, NameTest::kExists, log);
  if (!name) return;
  // The engine sees the receipt only whole.
  const std::string path = fs::Join(dir, *name + ".RPT");
  log.Debug("Creating text file: " + path);
  int rc = modem::WriteThroughTemporary(
      path, "101 " + login + "\r\n201 " + requestLine + "\r\n301 " + subject + "\r\n900 " + text + "\r\n");
  if (rc != 0) log.Write("Error Opening file:" + path + " (" + modem::IoErrorText(rc) + ")");
}

}  // namespace qor::connectors::mcilink
