// The settings text library: reads and rewrites of the main settings file and
// files of its form, section by section, keeping line order, comments and
// repeated keys. Keys and sections compare in normalised form. Texts are
// bytes in the ANSI code page. Output lines end with CR LF; LF-only input is
// accepted.
//
// Every operation first runs the open test of CheckFile and does nothing
// further when it fails. A rewrite goes to a unique temporary file in the
// target's directory and is renamed over the target, so the file is never
// lost; a rewrite that cannot be completed leaves the file untouched, shows
// the denied-write box and returns its code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::core {

class GatewayState;

// A file name of the single character 0: the main settings file.
inline const std::string kDefaultIniFile(1, '\0');

std::string IniReadValue(const GatewayState& state, std::string_view section, std::string_view key,
                         std::string_view fileName);
// The writers return 0 when the file was changed (or needed no change), else
// the DOS code of the failure (already reported in a box). A value holding a
// CR, LF or NUL would break the file's lines: IniWriteValue and
// IniAppendValue refuse it with kIniValueRefused and write nothing. A
// settings file IniWriteValue creates is readable by its owner only (module
// passwords stand in it in clear).
inline constexpr int kIniValueRefused = 13;
int IniWriteValue(const GatewayState& state, std::string_view section, std::string_view key, std::string_view value,
                  std::string_view fileName);
int IniDeleteKey(const GatewayState& state, std::string_view section, std::string_view key, std::string_view fileName);
int IniAppendValue(const GatewayState& state, std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileName);
int IniDeleteSection(const GatewayState& state, std::string_view section, std::string_view fileName);
// Removes the first line of the section that equals line in normalised form
// (a line that merely contains it stays). *removed tells whether one was.
int IniDeleteLine(const GatewayState& state, std::string_view section, std::string_view line,
                  std::string_view fileName, bool* removed = nullptr);
int IniRenameSection(const GatewayState& state, std::string_view oldName, std::string_view newName,
                     std::string_view fileName);
int IniCountSections(const GatewayState& state, std::string_view section, std::string_view fileName);
bool IniCopySection(const GatewayState& state, std::string_view sourceFile, std::string_view targetFile,
                    std::string_view sourceSection, std::string_view newSection);
bool IniSectionHasPrefix(const GatewayState& state, std::string_view section, std::string_view prefix,
                         std::string_view fileName);
// Every value of Key in the section, each followed by "\r".
std::string IniReadAllValues(const GatewayState& state, std::string_view section, std::string_view key,
                             std::string_view fileName);
// Writes OutputFile (created or emptied): the values of the section's lines
// whose key begins with KeyPrefix, one per line. Returns the open test's code
// of FileName (nothing is written when it fails); a failed write of
// OutputFile throws IoError.
int IniExportValues(const GatewayState& state, std::string_view section, std::string_view keyPrefix,
                    std::string_view outputFile, std::string_view fileName, bool skipNone);
std::string IniFindSectionOfKey(const GatewayState& state, std::string_view key, std::string_view fileName);
std::string IniFindSectionOfLine(const GatewayState& state, std::string_view line, std::string_view fileName);
std::string FindSectionByGateName(const GatewayState& state, std::string_view postOffice);
bool ValidateGatewayAddress(const GatewayState& state, std::string_view address, bool showError);
bool ValidateInternetAddress(std::string_view address, bool showInvalid);

// The line model shared with module settings generation: a text split into
// lines at LF (a CR before it dropped; a last line without end counts), and
// lines joined with CR LF.
std::vector<std::string> SplitSettingsLines(std::string_view text);
std::string JoinSettingsLines(const std::vector<std::string>& lines);

// Sections of a settings text. A line is a section header when its
// normalised text begins with "["; it heads the section whose normalised
// "[" + name + "]" it equals (blanks anywhere and letter case do not count;
// text after the "]" makes it another name). The first section of a name is
// the one read, as the private-profile reader does.
bool IsSectionHeader(std::string_view line);
bool IsSectionHeaderOf(std::string_view line, std::string_view section);
// A header of any section whose name begins with prefix ("SMS:" for the
// providers' sections), in the same normalised form.
bool IsSectionHeaderWithPrefix(std::string_view line, std::string_view prefix);
// The name between "[" and "]" as written, blanks around it removed; empty
// for a line that is no header.
std::string SectionNameOfHeader(std::string_view line);

// Where a section stops: at the next header, or already at an empty (or
// blank) line before it, for the readers of a section's first block.
enum class SectionEnd { kNextHeader, kEmptyLine };

// The first section of the name: the index of its header and the lines
// [begin, end) below it. found is false (and all three are lines.size())
// when there is none.
struct SectionSpan {
  bool found = false;
  std::size_t header = 0, begin = 0, end = 0;
};
SectionSpan FindSection(const std::vector<std::string>& lines, std::string_view section,
                        SectionEnd end = SectionEnd::kNextHeader);
// Every section of the name, in file order, for the writers that treat
// all of them (a rewrite leaves none behind).
std::vector<SectionSpan> FindSections(const std::vector<std::string>& lines, std::string_view section,
                                      SectionEnd end = SectionEnd::kNextHeader);
// The section whose header stands at lines[header], for readers that walk
// every section in turn.
SectionSpan SectionAt(const std::vector<std::string>& lines, std::size_t header,
                      SectionEnd end = SectionEnd::kNextHeader);
// The lines of that section, without its header, as written.
std::vector<std::string> SectionLines(const std::vector<std::string>& lines, std::string_view section,
                                      SectionEnd end = SectionEnd::kNextHeader);
// Its key=value lines in order, repeated keys included: the key and the
// value after the first "=", both as written without surrounding blanks.
// Lines without "=" and comment lines (";" first) are left out.
struct SectionValue {
  std::string key, value;
  bool operator==(const SectionValue&) const = default;
};
std::vector<SectionValue> SectionValues(const std::vector<std::string>& lines, std::string_view section,
                                        SectionEnd end = SectionEnd::kNextHeader);
// The same for the lines of a span FindSections or SectionAt gave.
std::vector<SectionValue> SpanValues(const std::vector<std::string>& lines, const SectionSpan& span);

// True when a line holds a secret in clear: a password key (PW, PW1, PW2,
// ...) with a value, or a dial-up line carrying a login or password after
// its entry. Such a file is kept to its owner whoever rewrites it.
bool HoldsPasswordKey(const std::vector<std::string>& lines);

// The pure text forms of the rewrites (no files, no boxes), for callers that
// hold a settings text in memory.
std::vector<std::string> WriteValueLines(const std::vector<std::string>& lines,
                                         std::string_view section, std::string_view key,
                                         std::string_view value);
std::vector<std::string> DeleteKeyLines(const std::vector<std::string>& lines,
                                        std::string_view section, std::string_view key);
// *matched tells whether a section received the line (else the caller
// creates it with WriteValueLines).
std::vector<std::string> AppendValueLines(const std::vector<std::string>& lines,
                                          std::string_view section, std::string_view key,
                                          std::string_view value, bool* matched);
std::vector<std::string> DeleteSectionLines(const std::vector<std::string>& lines,
                                            std::string_view section);
// The section runs from its header (normalised "[" + section + "]") to the
// next line whose normalised text begins with "["; every section of that
// name is searched, in file order.
std::vector<std::string> DeleteLineLines(const std::vector<std::string>& lines, std::string_view section,
                                         std::string_view line, bool* removed = nullptr);
// How many section headers (lines starting with "[") equal "[section]", or
// begin with "[" and its text before a "*", compared ASCII case-blind.
int CountSectionLines(const std::vector<std::string>& lines, std::string_view section);
std::vector<std::string> RenameSectionLines(const std::vector<std::string>& lines,
                                            std::string_view oldName, std::string_view newName);

}  // namespace qor::core
