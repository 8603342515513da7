/*
 * Reads and edits settings files as lists of lines. The pure functions take lines and return new
 * ones, leaving what they don't concern in place; the Ini operations around them settle the file
 * name, test and read the file, apply one of those functions and put the whole text back. Many
 * comparisons use the normalised line, which ignores blanks and case, while others look only at a
 * "[" in column 1 and at upper-cased text, so an indented header exists for some operations and
 * not for others. Failures come back as codes or empty results, and errors after a passed open
 * test go to ThrowIfIoError.
 */
#include "core/settings_text.h"

#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

using Lines = std::vector<std::string>;

using platform::text::UpperAscii;

// Expects normalised text. For "  [A]" this says yes after normalising, while BeginsBracket below
// says no because it looks at the raw first byte.
bool IsHeaderNorm(std::string_view n) { return !n.empty() && n[0] == '['; }
bool BeginsBracket(std::string_view raw) { return !raw.empty() && raw[0] == '['; }

// The normalised text before the first "="; a line without "=" has an empty
// key part.
std::string KeyPart(std::string_view normLine) {
  auto eq = normLine.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(normLine.substr(0, eq));
}

// The line's own text after the first "=" ("" without one).
std::string ValuePart(std::string_view raw) {
  // Only the first "=" separates, so "Container=a=b" gives "a=b" with all its blanks and case.
  auto eq = raw.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(raw.substr(eq + 1));
}

// The section name of a (normalised or raw) header line, between "[" and "]".
std::string HeaderName(std::string_view header) {
  // The caller must have seen the "[" already: the first character is dropped unchecked, and an
  // empty header would make substr throw. Without a "]" the rest of the line is the name.
  std::string_view s = header.substr(1);
  auto close = s.find(']');
  return std::string(close == std::string_view::npos ? s : s.substr(0, close));
}

// Text before "*", and whether there was one.
bool SplitStar(std::string_view s, std::string* before) {
  // "NETWORK:*" gives "NETWORK:" and true. Whatever follows the star is ignored.
  auto star = s.find('*');
  *before = std::string(star == std::string_view::npos ? s : s.substr(0, star));
  return star != std::string_view::npos;
}

// The spelling for a default name: the bare file name, or the full path from IniPath when a
// gateway directory is set. The choice decides what the message boxes show.
enum class Default { kIniFileName, kGatewayIni };

// The default-file marker (and, where the operation allows it, an empty
// name) selects the main settings file in one of its two spellings. The
// name stays as the boxes show it; the file itself is found against the
// gateway directory.
std::string Resolve(const GatewayState& state, std::string_view fileName, Default form, bool emptyToo) {
  // An empty name counts as the default only where emptyToo allows it; elsewhere it is passed on
  // unchanged and goes to the open test as it is.
  bool marker = fileName == kDefaultIniFile || (emptyToo && fileName.empty());
  if (!marker) return std::string(fileName);
  if (form == Default::kGatewayIni && !state.GatewayDir.empty()) return state.IniPath();
  return state.IniFileName;
}

// A value that would end its line early or start another.
bool BreaksLines(std::string_view value) {
  // The length 3 is given explicitly because a view built from the literal alone would end before
  // the NUL and leave it out of the set.
  return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Reads a file that passed its open test; a failure now is an I/O error.
Lines ReadLines(const GatewayState& state, const std::string& file) {
  std::string text;
  ThrowIfIoError(fs::ReadFile(state.Path(file), &text), "Read " + file);
  return SplitSettingsLines(text);
}

// Opens (with boxes) and reads; the open test's code (0 = read).
int Load(const GatewayState& state, const std::string& file, Lines* lines) {
  // On a code other than 0 the caller's lines stay untouched, so callers must look at the code
  // before using them.
  int code = CheckFile(state, file, true, false);
  if (code == 0) *lines = ReadLines(state, file);
  return code;
}

void ShowDeniedWrite(const std::string& file) {
  ui::MessageBox("File access denied!\r\nCan not open " + fs::BaseName(file), "I/O Error #5",
                 ui::Icon::kStop);
}

// Puts the new text in place whole, or leaves the file as it was and says so.
int Rewrite(const GatewayState& state, const std::string& file, const Lines& lines) {
  // A replaced file otherwise keeps its mode, however open an older one was.
  const std::string text = JoinSettingsLines(lines);
  // The choice depends on the new lines, not on the old file, so a file becomes owner-only with
  // the write that first puts a password into it.
  int code = HoldsPasswordKey(lines) ? ReplaceFileOwnerOnly(state.Path(file), text)
                                     : ReplaceFileChecked(state.Path(file), text);
  if (code == fs::kAccessDenied) {
    ShowDeniedWrite(file);
  } else if (code != 0) {
    // Disk full and the like: the real code, not a refusal that was none.
    ui::MessageBox(fs::DosCodeText(code) + "!\r\nCan not write " + fs::BaseName(file),
                   "I/O Error #" + std::to_string(code), ui::Icon::kStop);
  }
  return code;
}

}  // namespace

// ---- line model -------------------------------------------------------------

Lines SplitSettingsLines(std::string_view text) {
  // A final line end adds no empty line: "a\r\n" gives one line, "a\r\n\r\n" gives "a" and "".
  // Together with JoinSettingsLines this keeps the number of lines stable over repeated rewrites.
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::size_t len = end - start;
    // Only one CR is removed. The test of len comes first because for an empty line the byte
    // before end belongs to the previous line, or lies before the text.
    if (len > 0 && text[end - 1] == '\r') --len;
    lines.emplace_back(text.substr(start, len));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// ---- sections -------------------------------------------------------------------

// The normalised text begins with "[" exactly when the first byte that is
// no blank or control byte does: the normalisation drops those and folds
// only letters. Readers call this for every line, so it copies nothing.
bool IsSectionHeader(std::string_view line) {
  // The cast keeps letters above 127 from counting as blanks, since a signed char would make them
  // negative.
  for (char c : line)
    if (static_cast<unsigned char>(c) > 32) return c == '[';
  return false;
}

bool IsSectionHeaderOf(std::string_view line, std::string_view section) {
  // The whole line must match, so "[ smtp ]" is a header of "SMTP" but "[SMTP] x" is not.
  return NormalisedKey(line) == "[" + NormalisedKey(section) + "]";
}

bool IsSectionHeaderWithPrefix(std::string_view line, std::string_view prefix) {
  // There is no closing bracket in the comparison, so the prefix "MCI" also matches "[MCIMail]". A
  // caller that wants only the accounts has to include the colon.
  return NormalisedKey(line).starts_with("[" + NormalisedKey(prefix));
}

std::string SectionNameOfHeader(std::string_view line) {
  std::size_t open = 0;
  while (open < line.size() && static_cast<unsigned char>(line[open]) <= 32) ++open;
  // An empty result means no header, but "[]" gives the same. The name keeps its case and inner
  // blanks; only those around it are trimmed.
  if (open == line.size() || line[open] != '[') return {};
  return std::string(platform::text::TrimBlanks(HeaderName(line.substr(open))));
}

SectionSpan FindSection(const Lines& lines, std::string_view section, SectionEnd end) {
  const std::string nH = "[" + NormalisedKey(section) + "]";
  SectionSpan span;
  // All three positions at the end of the lines describe an empty range, so a caller can slice the
  // span without asking whether the section was found.
  span.header = span.begin = span.end = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (NormalisedKey(lines[i]) == nH) return SectionAt(lines, i, end);
  return span;
}

// Sections of the same name may occur more than once, and each gets its own span in file order.
// FindSection stops at the first.
std::vector<SectionSpan> FindSections(const Lines& lines, std::string_view section, SectionEnd end) {
  const std::string nH = "[" + NormalisedKey(section) + "]";
  std::vector<SectionSpan> spans;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (NormalisedKey(lines[i]) == nH) spans.push_back(SectionAt(lines, i, end));
  return spans;
}

SectionSpan SectionAt(const Lines& lines, std::size_t header, SectionEnd end) {
  SectionSpan span;
  span.header = span.begin = span.end = lines.size();
  // The index is only checked against the size. That it points at a header is up to the caller.
  if (header >= lines.size()) return span;
  span.found = true;
  span.header = header;
  std::size_t i = span.begin = header + 1;
  for (; i < lines.size(); ++i) {
    const std::string n = NormalisedKey(lines[i]);
    // For "[A]", "x=1", "", "y=2" the span begins at 1 and ends at 2 with kEmptyLine, otherwise at
    // 4. The test uses the normalised text, so a line of blanks also counts as empty.
    if (IsHeaderNorm(n) || (end == SectionEnd::kEmptyLine && n.empty())) break;
  }
  span.end = i;
  return span;
}

Lines SectionLines(const Lines& lines, std::string_view section, SectionEnd end) {
  const SectionSpan span = FindSection(lines, section, end);
  return Lines(lines.begin() + static_cast<std::ptrdiff_t>(span.begin),
               lines.begin() + static_cast<std::ptrdiff_t>(span.end));
}

std::vector<SectionValue> SectionValues(const Lines& lines, std::string_view section, SectionEnd end) {
  return SpanValues(lines, FindSection(lines, section, end));
}

std::vector<SectionValue> SpanValues(const Lines& lines, const SectionSpan& span) {
  std::vector<SectionValue> out;
  for (std::size_t i = span.begin; i < span.end && i < lines.size(); ++i) {
    const std::string_view l = platform::text::TrimBlanks(lines[i]);
    const auto eq = l.find('=');
    // The search for "=" has to come first: it rules out an empty line, on which front() would be
    // undefined. Lines starting with ";" are left out even when they contain "=".
    if (eq == std::string_view::npos || l.front() == ';') continue;
    out.push_back({std::string(platform::text::TrimBlanks(l.substr(0, eq))),
                   std::string(platform::text::TrimBlanks(l.substr(eq + 1)))});
  }
  return out;
}

// Decides whether a file needs the owner-only mode. It looks at the keys in any section and stops
// at the first that counts; a key with an empty value does not.
bool HoldsPasswordKey(const Lines& lines) {
  for (const std::string& line : lines) {
    const std::string n = NormalisedKey(line);
    if (IsHeaderNorm(n)) continue;
    const std::string key = KeyPart(n);
    if (key.empty() || NormalisedKey(ValuePart(line)).empty()) continue;
    // PW followed by nothing or by digits only, so "PW" and "PW2" count and "PWX" does not. For
    // plain "PW" the search starts at the end of the key and finds nothing, which is the wanted
    // result.
    if (key.starts_with("PW") && key.find_first_not_of("0123456789", 2) == std::string::npos) return true;
    if (key == "DIALUP") {
      // Command and entry, then login and password.
      std::size_t words = 0;
      bool inWord = false;
      for (char c : ValuePart(line)) {
        const bool blank = c == ' ' || c == '\t';
        // A word is counted at its first character, so runs of blanks add nothing. "DIALUP.EXE
        // office bob pw" has four words and counts as holding a password; "DIALUP.EXE office" has
        // two and does not.
        if (!blank && !inWord) ++words;
        inWord = !blank;
      }
      if (words > 2) return true;
    }
  }
  return false;
}

std::string JoinSettingsLines(const Lines& lines) {
  std::string out;
  std::size_t size = 0;
  // Adds up the size first, with 2 for each CR LF, so the text is built in one allocation. Every
  // line gets a line end, the last one included.
  for (const auto& l : lines) size += l.size() + 2;
  out.reserve(size);
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// ---- pure rewrites ------------------------------------------------------------

Lines WriteValueLines(const Lines& lines, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::string header = "[" + std::string(section) + "]";
  const std::string nH = NormalisedKey(header);
  const std::string nK = NormalisedKey(key);
  const std::string newLine = std::string(key) + "=" + std::string(value);
  // Before the section, inside it, and after the value has been written. Only the first section of
  // that name is changed; once the state is kDone, a later one is copied like any other.
  enum { kBefore, kIn, kDone } state = kBefore;
  Lines out;
  std::string prev;

  // Outside the changed section: an empty line before every header that
  // follows a non-empty line, and consecutive lines that normalise alike once.
  auto copyCleaned = [&](const std::string& line, const std::string& nL) {
    if (IsHeaderNorm(nL) && !prev.empty()) out.emplace_back();
    // prev starts empty, so empty lines at the top of the file are dropped and a run of them
    // shrinks to one.
    if (nL != prev) out.push_back(line);
    prev = nL;
  };

  for (const std::string& line : lines) {
    std::string nL = NormalisedKey(line);
    if (state == kIn) {
      if (KeyPart(nL) == nK) {
        // Everything up to the "=" stays as the file had it: "Dir = old" with the value "new"
        // becomes "Dir =new".
        std::string replaced = line.substr(0, line.find('=') + 1) + std::string(value);
        prev = NormalisedKey(replaced);
        out.push_back(std::move(replaced));
        state = kDone;
        continue;
      }
      // The section ends at its first empty line here, so a key standing after one is not found
      // and the new line goes in before it.
      if (nL.empty() || IsHeaderNorm(nL)) {
        out.push_back(newLine);
        prev = NormalisedKey(newLine);
        if (IsHeaderNorm(nL)) {
          out.emplace_back();
          // The empty line has just been added, and clearing prev keeps copyCleaned from adding a
          // second. Writing y=2 into "[A]", "x=1", "[B]" gives "[A]", "x=1", "y=2", "", "[B]".
          prev.clear();
        }
        state = kDone;
        copyCleaned(line, nL);
        continue;
      }
      // Lines inside the section are copied without dropping repeats, because a list key may
      // legitimately occur twice with the same value.
      out.push_back(line);
      prev = nL;
      continue;
    }
    if (state == kBefore && nL == nH) {
      out.push_back(line);
      prev = nL;
      state = kIn;
      continue;
    }
    copyCleaned(line, nL);
  }
  // The text ended inside the section, so the key was neither found nor added yet.
  if (state == kIn) {
    out.push_back(newLine);
  } else if (state == kBefore) {
    // No such section: it is added at the end, spelled as the caller gave it, and set off by one
    // empty line unless the text already ends with one or is empty.
    if (!out.empty() && !prev.empty()) out.emplace_back();
    out.push_back(header);
    out.push_back(newLine);
  }
  return out;
}

Lines DeleteKeyLines(const Lines& lines, std::string_view section, std::string_view key) {
  // Unlike WriteValueLines this works on every section of the name and reads across empty lines up
  // to the next header. The key must not normalise to nothing, because every line begins with an
  // empty prefix.
  const std::string nH = "[" + NormalisedKey(section) + "]";
  const std::string nK = NormalisedKey(key);
  Lines out;
  bool in = false;
  for (const std::string& line : lines) {
    std::string nL = NormalisedKey(line);
    if (IsHeaderNorm(nL)) {
      in = nL == nH;
      out.push_back(line);
      continue;
    }
    // Deleting "PW" therefore removes "PW1=" and "PW2=" as well.
    if (in && nL.starts_with(nK)) continue;   // a prefix match, on purpose
    out.push_back(line);
  }
  // Keeps an empty line behind a header that closes the text.
  if (!lines.empty() && NormalisedKey(lines.back()) == nH) out.emplace_back();
  return out;
}

Lines AppendValueLines(const Lines& lines, std::string_view section, std::string_view key,
                       std::string_view value, bool* matched) {
  // The value is added once to each section of that name, behind its last line. The block ends
  // only at a truly empty line or a "[" in column 1, so a line of blanks or an indented header is
  // still part of it.
  const std::string nH = "[" + NormalisedKey(section) + "]";
  const std::string newLine = std::string(key) + "=" + std::string(value);
  Lines out;
  *matched = false;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i++];
    out.push_back(line);
    if (NormalisedKey(line) != nH) continue;
    *matched = true;
    // The section's first block: up to a header in column 1 or an empty line.
    while (i < lines.size() && !BeginsBracket(lines[i]) && !lines[i].empty()) out.push_back(lines[i++]);
    out.push_back(newLine);
    if (i >= lines.size()) {
      // The block ran to the end of the text, so it gets the empty line that normally closes one.
      out.emplace_back();
    } else if (lines[i].empty()) {
      out.push_back(lines[i++]);
    }
    // A header that ended the block is looked at by the loop (it may be
    // another section of the same name).
  }
  return out;
}

Lines DeleteSectionLines(const Lines& lines, std::string_view section) {
  std::string before;
  const bool star = SplitStar(section, &before);
  const std::string nH = "[" + NormalisedKey(section) + "]";
  const std::string nPrefix = "[" + NormalisedKey(before);
  // With a star all sections whose header begins with the given text match: "NETWORK:*" takes out
  // every network channel in one pass.
  auto matches = [&](const std::string& nL) { return star ? nL.starts_with(nPrefix) : nL == nH; };
  Lines out;
  bool deleting = false;
  for (const std::string& line : lines) {
    std::string nL = NormalisedKey(line);
    // Deletion ends at an empty line, which is kept, and lines after it survive even without a
    // header of their own. This test must precede the next one, so that a matching header directly
    // behind a deleted section starts a new deletion.
    if (deleting && (IsHeaderNorm(nL) || nL.empty())) deleting = false;
    if (!deleting && matches(nL)) {
      deleting = true;
      continue;
    }
    if (!deleting) out.push_back(line);
  }
  return out;
}

Lines DeleteLineLines(const Lines& lines, std::string_view section, std::string_view line, bool* removed) {
  const std::string nH = "[" + NormalisedKey(section) + "]";
  const std::string nLine = NormalisedKey(line);
  Lines out;
  bool inside = false, done = false;
  for (const std::string& l : lines) {
    std::string nL = NormalisedKey(l);
    // The normalised comparison ignores blanks and case. Only the first match goes, over all
    // sections of that name together, so of two equal lines one remains.
    if (IsHeaderNorm(nL)) inside = nL == nH;
    else if (inside && !done && nL == nLine) {
      done = true;
      continue;
    }
    out.push_back(l);
  }
  if (removed) *removed = done;
  return out;
}

Lines RenameSectionLines(const Lines& lines, std::string_view oldName, std::string_view newName) {
  const std::string nH = NormalisedKey("[" + std::string(oldName) + "]");
  Lines out = lines;
  for (std::string& line : out)
    if (NormalisedKey(line) == nH) line = "[" + std::string(newName) + "]";
  return out;
}

// ---- file operations ------------------------------------------------------------

std::string IniReadValue(const GatewayState& state, std::string_view section, std::string_view key, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kIniFileName, true);
  Lines lines;
  // A file that can't be read gives the same empty text as a missing key, so callers can't tell
  // the two apart from the result.
  if (Load(state, file, &lines) != 0) return {};
  const std::string nH = NormalisedKey("[" + std::string(section) + "]");
  const std::string nK = NormalisedKey(key);
  std::size_t i = 0;
  while (i < lines.size() && !(BeginsBracket(lines[i]) && NormalisedKey(lines[i]) == nH)) ++i;
  // The step first passes the header. If none was found, it moves past the end and the loop does
  // not run. Empty lines do not end the search, only a "[" in column 1 does.
  for (++i; i < lines.size() && !BeginsBracket(lines[i]); ++i) {
    if (KeyPart(NormalisedKey(lines[i])) != nK) continue;
    std::string value = ValuePart(lines[i]);
    // A value of nothing but blanks is returned as empty, while any other keeps its leading and
    // trailing blanks.
    return NormalisedKey(value).empty() ? std::string() : value;
  }
  return {};
}

int IniWriteValue(const GatewayState& state, std::string_view section, std::string_view key, std::string_view value,
                  std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kGatewayIni, false);
  // Asks without boxes first, because a missing file is no error for a write.
  int code = CheckFile(state, file, false, false);
  if (code == fs::kAccessDenied) {
    ShowDeniedWrite(file);
    return code;
  }
  // Codes up to file-not-found go on. For the others the test is repeated with boxes, and its
  // second result is what the caller gets.
  if (code > fs::kFileNotFound) return CheckFile(state, file, true, false);
  // Refused before anything is read or written, since a line end in the value could add keys or
  // even a header.
  if (BreaksLines(value)) return kIniValueRefused;
  // A missing file is created by the rewrite itself.
  const bool created = code != 0;
  Lines lines = created ? Lines{} : ReadLines(state, file);
  int rc = Rewrite(state, file, WriteValueLines(lines, section, key, value));
  // A new file is restricted to its owner whether or not it holds a password yet.
  if (rc == 0 && created) fs::SetOwnerOnly(state.Path(file));
  return rc;
}

int IniDeleteKey(const GatewayState& state, std::string_view section, std::string_view key, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kGatewayIni, false);
  Lines lines;
  if (int code = Load(state, file, &lines); code != 0) return code;
  // The file is written again even when no line matched, and the result is the code of that write.
  return Rewrite(state, file, DeleteKeyLines(lines, section, key));
}

int IniAppendValue(const GatewayState& state, std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kIniFileName, false);
  if (BreaksLines(value)) return kIniValueRefused;
  Lines lines;
  if (int code = Load(state, file, &lines); code != 0) return code;
  bool matched = false;
  Lines out = AppendValueLines(lines, section, key, value, &matched);
  // No section of that name: the copy is discarded and WriteValueLines starts from the original
  // lines, adding the section at the end.
  if (!matched) out = WriteValueLines(lines, section, key, value);
  return Rewrite(state, file, out);
}

int IniDeleteSection(const GatewayState& state, std::string_view section, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kGatewayIni, false);
  Lines lines;
  if (int code = Load(state, file, &lines); code != 0) return code;
  return Rewrite(state, file, DeleteSectionLines(lines, section));
}

int IniDeleteLine(const GatewayState& state, std::string_view section, std::string_view line, std::string_view fileName,
                  bool* removed) {
  // Set first, so that each early return below already reports that nothing was removed.
  if (removed) *removed = false;
  const std::string file = Resolve(state, fileName, Default::kGatewayIni, false);
  Lines lines;
  if (int code = Load(state, file, &lines)) return code;
  bool found = false;
  Lines out = DeleteLineLines(lines, section, line, &found);
  // A line that isn't there is no error, and the file is left unwritten. Only the removed flag
  // tells this 0 from a successful deletion.
  if (!found) return 0;
  int code = Rewrite(state, file, out);
  if (removed) *removed = code == 0;
  return code;
}

int IniRenameSection(const GatewayState& state, std::string_view oldName, std::string_view newName, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kIniFileName, false);
  Lines lines;
  if (int code = Load(state, file, &lines); code != 0) return code;
  return Rewrite(state, file, RenameSectionLines(lines, oldName, newName));
}

int CountSectionLines(const Lines& lines, std::string_view section) {
  std::string before;
  const bool star = SplitStar(section, &before);
  // Compares upper-cased raw text from column 1, so "[ SMTP ]" is not counted for "SMTP", although
  // IsSectionHeaderOf would accept it.
  const std::string whole = UpperAscii("[" + std::string(section) + "]");
  const std::string prefix = UpperAscii("[" + before);
  int count = 0;
  for (const std::string& line : lines) {
    if (!BeginsBracket(line)) continue;
    std::string u = UpperAscii(line);
    if (star ? u.starts_with(prefix) : u == whole) ++count;
  }
  return count;
}

int IniCountSections(const GatewayState& state, std::string_view section, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kGatewayIni, false);
  Lines lines;
  // An unreadable file counts as having no such section.
  if (Load(state, file, &lines) != 0) return 0;
  return CountSectionLines(lines, section);
}

bool IniCopySection(const GatewayState& state, std::string_view sourceFile, std::string_view targetFile,
                    std::string_view sourceSection, std::string_view newSection) {
  const std::string source(sourceFile), target(targetFile);
  if (IniCountSections(state, newSection, target) > 0) {
    int answer = ui::MessageBox("Section already exist in " + target + "\r" + "Overwrite?", "Paging",
                                ui::Icon::kQuestion, ui::Buttons::kYesNo);
    if (answer != ui::kIdYes) return false;
    // Removes the old section first, as the copy below is always added at the end and would
    // otherwise become a second one of the same name.
    IniDeleteSection(state, newSection, target);
  }
  if (CheckFile(state, source, true, false) != 0 || CheckFile(state, target, true, false) != 0) return false;
  Lines src = ReadLines(state, source);
  const std::string wanted = UpperAscii("[" + std::string(sourceSection) + "]");
  std::size_t i = 0;
  while (i < src.size() && UpperAscii(src[i]) != wanted) ++i;
  // A source without the section counts as done: true means that nothing failed, not that lines
  // were copied.
  if (i == src.size()) return true;
  Lines out = ReadLines(state, target);
  out.emplace_back();
  out.push_back("[" + std::string(newSection) + "]");
  // Copies only the first block, up to an empty line or the next header. The lines go over
  // unchanged.
  for (++i; i < src.size() && !BeginsBracket(src[i]) && !src[i].empty(); ++i) out.push_back(src[i]);
  return Rewrite(state, target, out) == 0;
}

bool IniSectionHasPrefix(const GatewayState& state, std::string_view section, std::string_view prefix, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kIniFileName, true);
  Lines lines;
  if (Load(state, file, &lines) != 0) return false;
  const std::string header = UpperAscii("[" + std::string(section) + "]");
  const std::string up = UpperAscii(prefix);
  bool in = false;
  for (const std::string& line : lines) {
    // Leaving the section comes before the header test, so this same line can open the next
    // section if it bears the wanted name too.
    if (in && BeginsBracket(line)) in = false;
    if (!in) {
      in = UpperAscii(line) == header;
      continue;
    }
    if (UpperAscii(line).starts_with(up)) return true;
  }
  return false;
}

std::string IniReadAllValues(const GatewayState& state, std::string_view section, std::string_view key, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kGatewayIni, false);
  Lines lines;
  if (Load(state, file, &lines) != 0) return {};
  const std::string header = UpperAscii("[" + std::string(section) + "]");
  const std::string up = UpperAscii(key);
  std::string out;
  bool in = false;
  for (const std::string& line : lines) {
    if (in && BeginsBracket(line)) in = false;
    if (!in) {
      in = UpperAscii(line) == header;
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Collects the values of all matching lines in file order, each followed by a CR: two lines
    // with a and b give "a\rb\r". The key is not normalised, so a blank before the "=" prevents a
    // match.
    if (UpperAscii(line.substr(0, eq)) == up) out += line.substr(eq + 1) + "\r";
  }
  return out;
}

int IniExportValues(const GatewayState& state, std::string_view section, std::string_view keyPrefix, std::string_view outputFile,
                    std::string_view fileName, bool skipNone) {
  const std::string file = Resolve(state, fileName, Default::kIniFileName, false);
  Lines lines;
  if (int code = Load(state, file, &lines); code != 0) return code;
  const std::string nH = "[" + NormalisedKey(section) + "]";
  const std::string nP = NormalisedKey(keyPrefix);
  Lines values;
  bool in = false;
  for (const std::string& line : lines) {
    std::string nL = NormalisedKey(line);
    if (IsHeaderNorm(nL)) {
      in = nL == nH;
      continue;
    }
    // A line that begins with the prefix but has no "=" is taken too and gives an empty line in
    // the output.
    if (!in || !nL.starts_with(nP)) continue;
    // The normalised form also catches "GateName = none".
    if (skipNone && nL == "GATENAME=NONE") continue;
    values.push_back(ValuePart(line).substr(0, 255));
  }
  // The output file is written even when no value was found and is then empty.
  int code = fs::WriteFileAtomic(state.Path(outputFile), JoinSettingsLines(values));
  ThrowIfIoError(code, "Write " + std::string(outputFile));
  return code;
}

std::string IniFindSectionOfKey(const GatewayState& state, std::string_view key, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kIniFileName, true);
  Lines lines;
  if (Load(state, file, &lines) != 0) return {};
  const std::string nK = NormalisedKey(key);
  std::string current;
  for (const std::string& line : lines) {
    std::string nL = NormalisedKey(line);
    if (IsHeaderNorm(nL)) {
      current = HeaderName(nL);
      continue;
    }
    if (!nL.starts_with(nK)) continue;
    std::string k = nL.substr(0, nL.find('='));
    // A key may carry a part in braces: "Office {x}=1" is compared as "OFFICE". The prefix test
    // above merely skips lines that can't match.
    k = k.substr(0, k.find('{'));
    // The name comes from the normalised header, so it is upper case and without blanks. For a key
    // before the first header it is empty, the same as not found.
    if (k == nK) return current;
  }
  return {};
}

std::string IniFindSectionOfLine(const GatewayState& state, std::string_view line, std::string_view fileName) {
  const std::string file = Resolve(state, fileName, Default::kGatewayIni, false);
  Lines lines;
  if (Load(state, file, &lines) != 0) return {};
  std::string before;
  const bool star = SplitStar(line, &before);
  const std::string whole = UpperAscii(line);
  const std::string prefix = UpperAscii(before);
  std::string current;
  for (const std::string& l : lines) {
    if (BeginsBracket(l)) {
      // Taken from the raw line, so the result keeps the file's spelling, unlike the two searches
      // by key and gate name.
      current = HeaderName(l);
      continue;
    }
    std::string u = UpperAscii(l);
    if (star ? u.starts_with(prefix) : u == whole) return current;
  }
  return {};
}

std::string FindSectionByGateName(const GatewayState& state, std::string_view postOffice) {
  Lines lines;
  if (Load(state, state.IniFileName, &lines) != 0) return {};
  std::string po = NormalisedKey(postOffice);
  // Both sides lose their part in braces before the comparison, so a file entry "GateName=PAGEHAND
  // {*}" answers for "Pagehand" and for "Pagehand {x}".
  po = po.substr(0, po.find('{'));
  std::string current;
  for (const std::string& line : lines) {
    std::string nL = NormalisedKey(line);
    if (IsHeaderNorm(nL)) {
      current = HeaderName(nL);
      continue;
    }
    if (!nL.starts_with("GATENAME=")) continue;
    // 9 is the length of "GATENAME=".
    std::string v = nL.substr(9);
    if (v.substr(0, v.find('{')) == po) return current;
  }
  return {};
}

bool ValidateGatewayAddress(const GatewayState& state, std::string_view address, bool showError) {
  auto at = address.find('@');
  // An address without "@" names no post office, so there is nothing to look up and it passes.
  if (at == std::string_view::npos) return true;
  if (!FindSectionByGateName(state, address.substr(at + 1)).empty()) return true;
  if (showError)
    ui::MessageBox("Post office name in QOR address does not exist!", "Error", ui::Icon::kStop);
  return false;
}

bool ValidateInternetAddress(std::string_view address, bool showInvalid) {
  std::string a(address);
  NormaliseKeepCase(a);
  bool valid = true;
  for (char c : a) {
    unsigned char b = static_cast<unsigned char>(c);
    // The Latin-1 codes of the three letters named in the message. The unsigned copy is needed
    // because a signed char would hold them as negative numbers. Each such letter in the address
    // brings up its own box.
    if (b == 229 || b == 228 || b == 246) {
      ui::MessageBox("\xE5, \xE4 and \xF6 are not supported on the Internet!", "Error", ui::Icon::kStop);
      valid = false;
    }
  }
  auto at = a.find('@');
  if (at == std::string::npos) {
    valid = false;
  } else if (a.find('.', at) == std::string::npos) {
    // Only a warning: "a@host" stays valid. The search starts at the "@", so a period in the part
    // before it does not count.
    ui::MessageBox("There is a . (period) missing in the domain name!", "Warning", ui::Icon::kWarning);
  }
  // showInvalid governs this closing box alone; the more specific ones above appear in either
  // case.
  if (!valid && showInvalid) ui::MessageBox("Invalid Internet address!!!", "Error", ui::Icon::kStop);
  return valid;
}

}  // namespace qor::core
