/*
 * Vets the attachments of outbound messages, keeps the error reports of those that stay in the
 * queue, and clears what interrupted runs left in DIR, IN and OUT. Nothing is remembered between
 * calls: the folders, the name rules and the current time come from the caller. SweepLeftovers
 * directs the cleaning: NamedAttachments first collects the names that inbound messages still
 * refer to, and SweepFiles then deletes old files except those. The removed names come back for
 * SweepLogLine to put into one log line.
 */
#include "connectors/lan/common/queue_files.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;

namespace {

// The folder of a native path, without a trailing "/".
std::string Folder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A lone "/" stays, since the loop stops at one character, and an empty path comes back empty.
  return path;
}

}  // namespace

// Checks the place first, then the reserved names, then the disk. *problem is written only on a
// refusal, so a caller that reads it should pass it in empty.
std::string AttachmentPath(std::string_view fileLine, const FileItemRules& rules, std::string* problem) {
  std::string name;
  if (rules.fullPath) {
    // Looks for ".." as a whole part between separators of either kind, so "a..b" passes. A path
    // such as OUT/SUB/../X is refused although it leads back into OUT.
    for (std::size_t start = 0; start <= fileLine.size();) {
      std::size_t end = fileLine.find_first_of("\\/", start);
      if (end == std::string_view::npos) end = fileLine.size();
      if (fileLine.substr(start, end - start) == "..") {
        *problem = "lies outside " + rules.outDir;
        return {};
      }
      start = end + 1;
    }
    const std::string native = fs::NativePath(fileLine);
    const std::string out = Folder(fs::NativePath(rules.outDir));
    // The folder must equal outDir exactly, so a file in a subfolder of OUT is refused too, and so
    // is a bare name.
    name = fs::BaseName(native);
    if (out.empty() || name.empty() || Folder(fs::NativePath(fs::DirName(native))) != out) {
      *problem = "lies outside " + rules.outDir;
      return {};
    }
  } else {
    name = std::string(fileLine);
    // "." and ".." hold no separator and need tests of their own. The ":" refuses drive forms such
    // as "C:ATT00001.BIN".
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos) {
      *problem = "is no file of " + rules.outDir;
      return {};
    }
  }
  // A name of the folder's own: never this message's file or another
  // message's, a settings file or a temporary of the queue.
  if (platform::text::EqualsNoCase(name, rules.messageFile) || (rules.isMessageFile && rules.isMessageFile(name))) {
    *problem = "is a message file";
    return {};
  }
  // front() needs a name that is not empty; both branches above have already refused an empty one.
  if (platform::text::EndsWithNoCase(name, ".INI") || platform::text::EndsWithNoCase(name, ".$$$") || name.front() == '.') {
    *problem = "is no attachment";
    return {};
  }
  // Built from outDir and the checked name, not from the file line, so both branches return a
  // direct child of outDir. A folder of that name counts as missing.
  const std::string path = fs::Join(rules.outDir, name);
  if (!fs::Exists(path) || fs::IsDirectory(path)) {
    *problem = "is missing";
    return {};
  }
  return path;
}

// BaseName lets a full path and a bare name lead to the same report, which is how the writer and
// the remover meet. Only the last extension is replaced: "A.B.TMP" gives "A.B.ERR".
std::string ErrorReportPath(const std::string& dir, std::string_view outboundName) {
  std::string name(fs::BaseName(outboundName));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return fs::Join(fs::Join(dir, "ERROR"), name + ".ERR");
}

bool WriteErrorReport(const std::string& dir, std::string_view outboundPath, const OutboundMessage& message,
                      const std::vector<std::string>& problems) {
  std::string text = "Outbound file: " + fs::NativePath(outboundPath) + "\r\n";
  // OneLine keeps each value on its own line, so a line break inside a subject cannot start what
  // looks like another "Error: " line. A receipt request is left out.
  for (const HeaderField& f : message.header) {
    switch (f.kind) {
      case HeaderKind::kFrom: text += "From: " + OneLine(f.value) + "\r\n"; break;
      case HeaderKind::kSubject: text += "Subject: " + OneLine(f.value) + "\r\n"; break;
      case HeaderKind::kReceipt: break;
      case HeaderKind::kRecipient: text += f.keyword + ": " + OneLine(f.value) + "\r\n"; break;
    }
  }
  for (const std::string& p : problems) text += "Error: " + OneLine(p) + "\r\n";
  const std::string folder = fs::Join(dir, "ERROR");
  // The folder has to be there before the report is written; when it cannot be made, no report is
  // begun.
  if (fs::MakeDirectory(folder) != fs::kOk) return false;
  return fs::WriteFileAtomic(ErrorReportPath(dir, outboundPath), text) == fs::kOk;
}

void RemoveErrorReport(const std::string& dir, std::string_view outboundName) {
  const std::string path = ErrorReportPath(dir, outboundName);
  if (fs::Exists(path)) fs::Remove(path);
}

std::vector<std::string> SweepFiles(const std::string& folder, const std::vector<std::string>& patterns,
                                    std::int64_t now, std::int64_t olderThan,
                                    const std::function<bool(std::string_view name)>& keep) {
  std::vector<std::string> removed;
  for (const std::string& pattern : patterns) {
    for (const fs::DirEntry& e : fs::FindFiles(folder, pattern)) {
      // The limit itself counts as old: with now 1000 and olderThan 60, a file of 940 goes and one
      // of 941 stays.
      if (e.is_directory || e.mtime > now - olderThan) continue;
      if (keep && keep(e.name)) continue;
      // Only files really deleted are returned. Each pattern lists the folder afresh, so a file
      // that matches two patterns is not reported twice.
      if (fs::Remove(fs::Join(folder, e.name)) == fs::kOk) removed.push_back(e.name);
    }
  }
  return removed;
}

std::vector<std::string> NamedAttachments(const std::string& inDir, std::string_view pattern) {
  std::vector<std::string> names;
  for (const fs::DirEntry& e : fs::FindFiles(inDir, pattern)) {
    if (e.is_directory) continue;
    std::string bytes;
    if (fs::ReadFile(fs::Join(inDir, e.name), &bytes) != fs::kOk) continue;
    // A text line never begins with "File item:" (it is written behind a
    // ">"), so the line after one is always a file line.
    std::size_t at = 0;
    while ((at = bytes.find("File item:", at)) != std::string::npos) {
      // Counts only at the start of the file or right after a line feed, which rules out the
      // quoted ">File item:".
      const bool lineStart = at == 0 || bytes[at - 1] == '\n';
      const std::size_t eol = bytes.find('\n', at);
      // Steps over the 10 characters of "File item:" before any continue; otherwise a rejected hit
      // would be found again without end.
      at += 10;
      if (!lineStart || eol == std::string::npos) continue;
      std::size_t end = bytes.find('\n', eol + 1);
      // A last line without a line feed is taken up to the end of the file.
      std::string line = bytes.substr(eol + 1, end == std::string::npos ? std::string::npos : end - eol - 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) names.push_back(fs::BaseName(line));
    }
  }
  return names;
}

std::vector<std::string> SweepLeftovers(const std::string& dir, const Leftovers& what, std::int64_t now) {
  std::vector<std::string> removed;
  auto add = [&](std::string_view folder, const std::vector<std::string>& names) {
    for (const std::string& n : names) removed.push_back(folder.empty() ? n : std::string(folder) + "\\" + n);
  };
  add("", SweepFiles(dir, what.inDir, now, kLeftoverAge));
  const std::string in = fs::Join(dir, "IN");
  std::vector<std::string> named;
  // Read before anything in IN is deleted, and only when there are attachment patterns to sweep.
  if (!what.attachments.empty()) named = NamedAttachments(in, what.messages);
  auto claimed = [&](std::string_view name) {
    // Compared without regard to case, as a message may spell the name differently from the disk.
    for (const std::string& n : named)
      if (platform::text::EqualsNoCase(n, name)) return true;
    return false;
  };
  add("IN", SweepFiles(in, {"*.$$$"}, now, kLeftoverAge));
  add("IN", SweepFiles(in, what.attachments, now, kLeftoverAge, claimed));
  add("OUT", SweepFiles(fs::Join(dir, "OUT"), {"*.$$$"}, now, kLeftoverAge));
  return removed;
}

// DIR is tested before its subfolders, so when it is missing the line names DIR and not IN.
std::string MissingFolders(const std::string& dir) {
  if (dir.empty()) return "No working directory: DIR= is empty";
  for (const std::string& folder : {dir, fs::Join(dir, "IN"), fs::Join(dir, "OUT")})
    if (!fs::IsDirectory(folder)) return "Directory " + fs::NativePath(folder) + " could not be found";
  return {};
}

std::string SweepLogLine(const std::vector<std::string>& removed) {
  if (removed.empty()) return {};
  std::string line = "Removed " + std::to_string(removed.size()) + " file(s) left by an earlier run:";
  for (const std::string& n : removed) line += " " + n;
  return line;
}

}  // namespace qor::connectors::lan
