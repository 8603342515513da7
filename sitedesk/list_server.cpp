/*
 * Reads the ListServ sections of the settings into a table of lists and a directory, finds a
 * list's member file from these, and edits such files. ListServerFromText fills ListServerData;
 * MemberFilePath looks a display name up in it and joins directory and file name. MemberFiles
 * makes a change by reading the whole file, altering the text in memory and writing it back, all
 * under the mutex LockOf keeps for that path. AppendLocked and RemoveLocked take no lock
 * themselves, so their caller must already hold that mutex.
 */
#include "sitedesk/list_server.h"

#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "sitedesk/paths.h"
#include "sitedesk/reply.h"
#include "sitedesk/text.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace fs = platform::fs;

namespace {

constexpr std::size_t kMaxLine = 1999;

// Each with its LF and cut at the list server's line buffer, unlike
// platform::text::SplitLines.
std::vector<std::string> BufferLines(std::string_view text) { return SplitTextLines(text, kMaxLine); }

}  // namespace

// Overwriting a nameless entry leaves Size unchanged and works even at full capacity. Duplicate
// names are not looked for: a second pair of the same name is stored, but Lookup stops at
// whichever stands first.
void NameValueTable::AddNameValue(std::optional<std::string> name, std::optional<std::string> value) {
  for (Entry& e : entries_) {
    if (!e.name) {
      e = Entry{std::move(name), std::move(value)};
      return;
    }
  }
  if (entries_.size() < kCapacity) entries_.push_back(Entry{std::move(name), std::move(value)});
}

std::optional<std::optional<std::string>> NameValueTable::Lookup(std::string_view name) const {
  // The check of e.name comes first because a free entry has no name to dereference.
  for (const Entry& e : entries_)
    if (e.name && platform::text::EqualsNoCase(*e.name, name)) return e.value;
  return std::nullopt;
}

// Drops the outer layer of Lookup's result, so a caller here cannot tell a missing name from one
// without a value.
std::optional<std::string> NameValueTable::LookupNameValue(std::string_view name) const {
  std::optional<std::optional<std::string>> found = Lookup(name);
  if (!found) return std::nullopt;
  return *found;
}

ListServerData WebLoadListServer(std::string_view settingsFile, WebLogger& log) {
  std::string text;
  if (fs::ReadFile(settingsFile, &text) != fs::kOk) {
    LogListServerUnread(settingsFile, log);
    return {};
  }
  return ListServerFromText(text);
}

void LogListServerUnread(std::string_view settingsFile, WebLogger& log) {
  // A string_view need not end in a zero byte, which %s relies on, hence the std::string copy; it
  // lives until the call returns.
  log.LogF(kProgramTag, 0, "Couldn't open '%s' to read listserver data\n", std::string(settingsFile).c_str());
}

ListServerData ListServerFromText(std::string_view text) {
  ListServerData data;
  const std::vector<std::string> lines = BufferLines(text);
  std::vector<std::string> listLines;
  // The section may stand more than once; every one counts.
  for (const core::SectionSpan& span : core::FindSections(lines, "ListServ"))
    listLines.insert(listLines.end(), lines.begin() + static_cast<std::ptrdiff_t>(span.begin),
                     lines.begin() + static_cast<std::ptrdiff_t>(span.end));
  for (std::string& line : listLines) {
    std::size_t eq = line.find('=');
    // Skipped before the key is looked at, so "Display" or "Dir" without '=' has no effect.
    if (eq == std::string::npos) continue;
    // Only the beginning of the line is compared, so "Directory=" counts too, while a key after a
    // leading space does not. A later such line replaces the directory of an earlier one.
    if (platform::text::StartsWithNoCase(line, "Dir")) {
      data.dir = line.substr(eq + 1);
      platform::text::TrimTrailingBlanksInPlace(data.dir);
    } else if (platform::text::StartsWithNoCase(line, "Display")) {
      // For "Display=SALES.SUB:Sales team " eq is 7 and colon 17, so the 9 characters between are
      // the file and the trimmed rest is the name. Only the first colon after '=' splits:
      // "TECH.LST:Tech: inner" keeps "Tech: inner" whole.
      std::size_t colon = line.find(':', eq + 1);
      if (colon == std::string::npos) continue;
      std::string display = line.substr(colon + 1);
      platform::text::TrimTrailingBlanksInPlace(display);
      data.table.AddNameValue(display, line.substr(eq + 1, colon - eq - 1));
    }
  }
  return data;
}

std::optional<std::string> MemberFilePath(const ListServerData& lists, std::string_view gatewayDir,
                                          std::string_view displayName) {
  std::optional<std::string> file = lists.table.LookupNameValue(displayName);
  if (!file) return std::nullopt;
  // Without a directory of its own the list lives in the gateway directory,
  // not wherever the server happened to be started.
  return GatewayPath(lists.dir.empty() ? gatewayDir : std::string_view(lists.dir), *file);
}

std::shared_ptr<std::mutex> MemberFiles::LockOf(std::string_view path) {
  std::string key = fs::NativePath(path);
  // mu_ covers only the map and is released on return, before the caller waits for the file's own
  // mutex, so a slow change to one file does not hold up the others.
  std::lock_guard<std::mutex> lock(mu_);
  std::shared_ptr<std::mutex>& m = locks_[key];
  if (!m) m = std::make_shared<std::mutex>();
  return m;
}

bool MemberFiles::AppendListMember(std::string_view path, std::string_view line) {
  std::shared_ptr<std::mutex> m = LockOf(path);
  std::lock_guard<std::mutex> lock(*m);
  return AppendLocked(path, line);
}

bool MemberFiles::RemoveListMember(std::string_view path, std::string_view text) {
  std::shared_ptr<std::mutex> m = LockOf(path);
  std::lock_guard<std::mutex> lock(*m);
  return RemoveLocked(path, text);
}

// Goes through the Locked functions because std::mutex is not recursive: the public methods would
// lock the same one a second time.
int MemberFiles::ReplaceListMember(std::string_view path, std::string_view old, std::string_view line) {
  std::shared_ptr<std::mutex> m = LockOf(path);
  std::lock_guard<std::mutex> lock(*m);
  // Removal also succeeds when no line matched, so the new line is appended even if old was not in
  // the file.
  if (!RemoveLocked(path, old)) return 1;
  return AppendLocked(path, line) ? 0 : 2;
}

bool MemberFiles::AppendLocked(std::string_view path, std::string_view line) {
  std::string text;
  // The read comes first and fails for a missing file, so an append does not create one.
  if (fs::ReadFile(path, &text) != fs::kOk) return false;
  text.append(line);
  text += "\r\n";
  return fs::WriteFileAtomic(path, text) == fs::kOk;
}

bool MemberFiles::RemoveLocked(std::string_view path, std::string_view text) {
  std::string gone(text);
  gone = platform::text::WithoutBlanks(gone);
  std::string old;
  if (fs::ReadFile(path, &old) != fs::kOk) return false;
  std::string kept;
  for (std::string& line : BufferLines(old)) {
    // Takes off the line end along with other trailing white space, so each kept line gets exactly
    // one CR LF below, even a last line that had none.
    platform::text::TrimTrailingBlanksInPlace(line);
    std::string bare = line;
    bare = platform::text::WithoutBlanks(bare);
    if (bare == gone) continue;
    kept += line;
    kept += "\r\n";
  }
  return fs::WriteFileAtomic(path, kept) == fs::kOk;
}

void AppendListMember(Reply& reply, MemberFiles& files, const ListServerData& lists, std::string_view gatewayDir,
                      std::string_view displayName, std::string_view line) {
  std::optional<std::string> path = MemberFilePath(lists, gatewayDir, displayName);
  // SendReadErrorPage must not return here, since the next line dereferences path; it leaves by
  // throwing RequestEnded.
  if (!path) reply.SendReadErrorPage(displayName);
  if (!files.AppendListMember(*path, line)) reply.SendReadErrorPage(*path);
}

}  // namespace qor::sitedesk
