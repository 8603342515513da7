#include "admin/dirsync/answer_files.h"

#include <algorithm>

namespace qor::admin::dirsync {

namespace {

// UTF-8, UTF-16 little- and big-endian.
std::string_view DropByteOrderMark(std::string_view bytes) {
  for (std::string_view mark : {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"),
                                std::string_view("\xFE\xFF")})
    if (bytes.starts_with(mark)) return bytes.substr(mark.size());
  return bytes;
}

}  // namespace

bool AnswerText::Bad(std::size_t index) const {
  return std::binary_search(badLines.begin(), badLines.end(), index + 1);
}

AnswerText ReadAnswerText(std::string_view bytes, bool entriesEnd) {
  AnswerText out;
  bytes = DropByteOrderMark(bytes);
  std::string line;
  bool bad = false;
  auto finish = [&] {
    out.lines.push_back(std::move(line));
    if (bad) out.badLines.push_back(out.lines.size());
    line.clear();
    bad = false;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      finish();
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      // the CR of a CR LF
    } else {
      if (c == '\0' || c == '\r') bad = true;
      line += c;
    }
  }
  const bool lastEnded = bytes.empty() || bytes.back() == '\n';
  if (!lastEnded) finish();
  if (bytes.empty()) out.complete = true;
  else if (!entriesEnd) out.complete = true;
  else out.complete = lastEnded && !out.lines.empty() && out.lines.back().empty();
  return out;
}

std::string IncompleteReason(std::string_view bytes) {
  bytes = DropByteOrderMark(bytes);
  if (!bytes.empty() && bytes.back() != '\n') return "its last line has no line end";
  return "its last entry is not closed by an empty line";
}

}  // namespace qor::admin::dirsync
