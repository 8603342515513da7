/*
 * Turns the bytes of an answer file into lines, and those lines into user-list entries.
 * ReadAnswerText runs first and records the lines, the numbers of the bad ones and whether the end
 * is whole. ParseDirSyncList works on that result without looking at complete, so a caller has to
 * test it before using the entries. Nothing is kept between calls.
 */
#include "admin/dirsync/answer_files.h"

#include <algorithm>

#include "core/normalise.h"
#include "platform/text/text.h"

namespace qor::admin::dirsync {

namespace {

// UTF-8, UTF-16 little- and big-endian.
std::string_view DropByteOrderMark(std::string_view bytes) {
  // Only the mark goes: the bytes behind it are not converted, so the NULs of UTF-16 text stay and
  // get their lines marked bad.
  for (std::string_view mark : {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"),
                                std::string_view("\xFE\xFF")})
    if (bytes.starts_with(mark)) return bytes.substr(mark.size());
  return bytes;
}

}  // namespace

std::string EntryValueFrom(const std::string& text, std::size_t column) {
  // Column 6 of "QOR: A @ PO" is index 5, which gives "A @ PO". Column 0 wraps to the largest size
  // and gives "".
  return column - 1 < text.size() ? text.substr(column - 1) : std::string();
}

std::string EntryValueAfterColon(const std::string& line) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  // The character after the colon is skipped unseen. The test lets colon + 2 equal the size, where
  // substr still gives "" but one further would throw.
  return colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
}

bool IsGatewayAddress(const std::string& address) {
  // The first @ divides the address, so a second one belongs to the post office.
  const std::size_t at = address.find('@');
  return at != std::string::npos && !platform::text::TrimBlanks(address.substr(0, at)).empty() &&
         !platform::text::TrimBlanks(address.substr(at + 1)).empty();
}

std::vector<DirSyncEntry> ParseDirSyncList(const AnswerText& text, int& newCount) {
  const std::vector<std::string>& lines = text.lines;
  std::vector<DirSyncEntry> entries;
  newCount = 0;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (!lines[i].starts_with("QOR:")) {
      ++i;
      continue;
    }
    DirSyncEntry e;
    e.line = i + 1;
    e.address = EntryValueFrom(lines[i], 6);
    e.addresses.push_back(e.address);
    if (text.Bad(i)) e.fault = "a NUL or a stray CR in its address";
    else if (lines[i].size() < 5 || lines[i][4] != ' ' || !IsGatewayAddress(e.address))
      e.fault = "no gateway address (local part @ post office)";
    ++newCount;
    // Stops on the empty line, which the outer loop then skips. The first fault found is kept.
    // "QOR: A @ PO", "QOR: B @ PO" and an empty line make one entry with two addresses and a
    // newCount of 2.
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
      if (text.Bad(i) && e.fault.empty()) e.fault = "a NUL or a stray CR in line " + std::to_string(i + 1);
      e.lines.push_back(lines[i]);
      if (core::NormalisedKey(lines[i]).starts_with("QOR:")) {
        const std::string further = EntryValueAfterColon(lines[i]);
        if (!text.Bad(i) && IsGatewayAddress(further)) e.addresses.push_back(further);
        if (lines[i].starts_with("QOR:")) ++newCount;
      }
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool AnswerText::Bad(std::size_t index) const {
  // The binary search needs badLines ascending, which holds because ReadAnswerText appends the
  // numbers as it reads.
  return std::binary_search(badLines.begin(), badLines.end(), index + 1);
}

AnswerText ReadAnswerText(std::string_view bytes, bool entriesEnd) {
  AnswerText out;
  bytes = DropByteOrderMark(bytes);
  std::string line;
  bool bad = false;
  auto finish = [&] {
    out.lines.push_back(std::move(line));
    // Taken after the push, the size is the number from 1 of the line just stored.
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
  // A file with no bytes, or with nothing but a mark, counts as complete and has no lines.
  if (bytes.empty()) out.complete = true;
  else if (!entriesEnd) out.complete = true;
  else out.complete = lastEnded && !out.lines.empty() && out.lines.back().empty();
  return out;
}

std::string IncompleteReason(std::string_view bytes) {
  bytes = DropByteOrderMark(bytes);
  // Expects bytes already found incomplete; it only tells the two cases apart.
  if (!bytes.empty() && bytes.back() != '\n') return "its last line has no line end";
  return "its last entry is not closed by an empty line";
}

}  // namespace qor::admin::dirsync
