/*
 * Turns lines already read into rows for display and opens no file itself. PgpKeyRows looks for an
 * error in the heading, then sorts the remaining lines into skipped ones, further user IDs and
 * keys, which KeyRow splits into fields. JobRowText builds a single text from a job's name and
 * lines. No state is kept between calls.
 */
#include "admin/console/key_job_rows.h"

#include "core/normalise.h"
#include "platform/text/text.h"

namespace qor::admin {
namespace {

// The listing indents with spaces only.
using platform::text::TrimLeadingSpaces;

// An s shorter than prefix compares unequal, because substr(0, n) stops at the end of s.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Cuts at the first '/' and the first two blanks: "pub   512/C7A966DD 1993/05/21 Bob" gives
// "C7A966DD==Bob==512==1993/05/21==". A part that is missing leaves its field empty, so the
// separators stay in place.
ViewRow KeyRow(std::string_view line) {
  std::string_view rest = TrimLeadingSpaces(line.size() > 3 ? line.substr(3) : std::string_view{});
  std::size_t slash = rest.find('/');
  std::string_view bits = rest.substr(0, slash);
  std::string_view id = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1, 8);
  std::size_t blank = rest.find(' ');
  std::string_view after = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  std::size_t end = after.find(' ');
  std::string_view date = after.substr(0, end);
  std::string_view user = end == std::string_view::npos ? std::string_view{} : after.substr(end + 1);
  std::string text;
  text.append(id).append("==").append(user).append("==").append(bits).append("==").append(date).append("==");
  return {text, "Encryption_Bmp"};
}

}  // namespace

std::vector<ViewRow> PgpKeyRows(const std::vector<std::string>& lines) {
  std::vector<ViewRow> rows;
  if (lines.size() <= 4) return rows;
  // The size check above guarantees that these three lines exist.
  for (std::size_t i = 0; i < 3; ++i)
    if (lines[i].find("view error") != std::string::npos) {
      rows.push_back({"Could not open keyring!!!", "Stop_bmp"});
      return rows;
    }
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Matches both "1 matching key found." and "2 matching keys found.".
    if (line.find("matching key") != std::string::npos) continue;
    // A blank line is no key: it would only give an empty row.
    if (TrimLeadingSpaces(line).empty()) continue;
    if (StartsWith(line, std::string(15, ' ')))
      rows.push_back({" ==" + std::string(TrimLeadingSpaces(line)) + "== == ==", "Encryption2_Bmp"});
    else
      rows.push_back(KeyRow(line));
  }
  return rows;
}

std::string JobRowText(std::string_view fileName, bool opened, const std::vector<std::string>& lines) {
  std::string text = JobNumber(fileName) + "==";
  if (!opened) return text + "Job is being processed!==";
  bool owner = false;
  for (const std::string& line : lines) {
    // The flag makes later owner lines count for nothing.
    if (!owner && StartsWith(line, "owner=")) {
      owner = true;
      // Cutting at the first '=' keeps any further '=' inside the value.
      std::string value = line.substr(line.find('=') + 1);
      core::OemToAnsiText(value);
      text += value + "==";
    }
  }
  // A second pass, so that a start line standing before the owner line still lands behind the
  // owner.
  for (const std::string& line : lines)
    if (StartsWith(line, "start=")) text += line.substr(line.find('=') + 1) + "==";
  return text;
}

}  // namespace qor::admin
