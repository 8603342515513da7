// The readers of the LAN modules' answer files (the user list, the Notes
// export, the post-office map): whatever a module or a crash left, the lines
// hold no line end, every line with a NUL or a stray CR is marked, a list
// counts as whole only when its last entry is closed, and an entry taken as
// a user names a gateway address and holds no marked line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "admin/dirsync/answer_files.h"
#include "fuzz/fuzz_util.h"

namespace sync = qor::admin::dirsync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool entries = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const sync::AnswerText text = sync::ReadAnswerText(bytes, entries);

  std::size_t total = 0;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const std::string& line = text.lines[i];
    total += line.size();
    QOR_FUZZ_CHECK(line.find('\n') == std::string::npos, "a line holds no LF");
    const bool marred = line.find('\0') != std::string::npos || line.find('\r') != std::string::npos;
    QOR_FUZZ_CHECK(marred == text.Bad(i), "exactly the lines with a NUL or a CR are marked");
  }
  QOR_FUZZ_CHECK(total <= bytes.size(), "the lines come from the bytes");
  if (entries && text.complete && !text.lines.empty())
    QOR_FUZZ_CHECK(text.lines.back().empty() && bytes.back() == '\n',
                   "a whole list ends with the empty line of its last entry");
  if (bytes.empty()) QOR_FUZZ_CHECK(text.complete && text.lines.empty(), "an empty file is an empty list");

  int newCount = 0;
  const auto parsed = sync::ParseDirSyncList(text, newCount);
  QOR_FUZZ_CHECK(newCount >= int(parsed.size()), "every entry counts its first line");
  for (const sync::DirSyncEntry& e : parsed) {
    QOR_FUZZ_CHECK(e.line >= 1 && e.line <= text.lines.size(), "an entry begins on a line of the file");
    QOR_FUZZ_CHECK(!e.addresses.empty() && e.addresses[0] == e.address, "the first address comes first");
    if (!e.fault.empty()) continue;
    QOR_FUZZ_CHECK(sync::IsGatewayAddress(e.address), "a taken entry names a gateway address");
    for (std::size_t l = e.line - 1; l < e.line + e.lines.size(); ++l)
      QOR_FUZZ_CHECK(!text.Bad(l), "a taken entry holds no marked line");
    for (const std::string& a : e.addresses)
      QOR_FUZZ_CHECK(a.find('\0') == std::string::npos && a.find('\r') == std::string::npos,
                     "no address holds a NUL or a CR");
  }
  return 0;
}
