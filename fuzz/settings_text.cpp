// The settings readers against any file text: the core's line model and its
// rewrites of a section, and the private-profile reader. The input is
// section NUL key NUL value NUL file text; missing parts are empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/normalise.h"
#include "core/settings_text.h"
#include "fuzz/fuzz_util.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace core = qor::core;
namespace profile = qor::platform::profile;
namespace text = qor::platform::text;

namespace {

using Lines = std::vector<std::string>;

// Cuts the next NUL-ended part off the front of *rest.
std::string_view Take(std::string_view* rest) {
  const std::size_t nul = rest->find('\0');
  std::string_view part = rest->substr(0, nul);
  rest->remove_prefix(nul == std::string_view::npos ? rest->size() : nul + 1);
  return part;
}

// A key part the line model can hold: no line end, no "=", no header bracket.
bool PlainName(std::string_view s) {
  return !core::NormalisedKey(s).empty() && s.find_first_of("\r\n=[];") == std::string_view::npos;
}

void CheckLineModel(const Lines& lines) {
  for (const std::string& l : lines)
    QOR_FUZZ_CHECK(l.find('\n') == std::string::npos, "a line holds no line feed");
  QOR_FUZZ_CHECK(core::SplitSettingsLines(core::JoinSettingsLines(lines)) == lines,
                 "joined lines split into the same lines");
  core::HoldsPasswordKey(lines);
}

void CheckRewrites(const Lines& lines, std::string_view section, std::string_view key,
                   std::string_view value) {
  const std::string nH = core::NormalisedKey("[" + std::string(section) + "]");
  const std::string nK = core::NormalisedKey(key);

  if (PlainName(key) && value.find_first_of("\r\n") == std::string_view::npos) {
    // The value written stands in the text afterwards, on a line of its key.
    const Lines written = core::WriteValueLines(lines, section, key, value);
    bool found = false;
    for (const std::string& l : written) {
      const std::string n = core::NormalisedKey(l);
      const std::size_t eq = l.find('=');
      if (eq != std::string::npos && n.substr(0, n.find('=')) == nK &&
          std::string_view(l).substr(eq + 1) == value)
        found = true;
    }
    QOR_FUZZ_CHECK(found, "a written value can be found under its key");
    if (section.find_first_of("\r\n") == std::string_view::npos)
      QOR_FUZZ_CHECK(core::SplitSettingsLines(core::JoinSettingsLines(written)) == written,
                     "a rewritten text keeps its lines");
  }

  const Lines deleted = core::DeleteKeyLines(lines, section, key);
  QOR_FUZZ_CHECK(deleted.size() <= lines.size() + 1, "deleting a key adds at most an empty line");
  // A second delete finds no key line left; it may only close a section that
  // now ends the file with its empty line. (An empty key matches every line,
  // that empty one too.)
  if (!nK.empty()) {
    Lines again = core::DeleteKeyLines(deleted, section, key);
    if (again.size() == deleted.size() + 1 && again.back().empty()) again.pop_back();
    QOR_FUZZ_CHECK(again == deleted, "a deleted key stays deleted");
  }

  if (section.find('*') == std::string_view::npos) {
    const Lines gone = core::DeleteSectionLines(lines, section);
    QOR_FUZZ_CHECK(gone.size() <= lines.size(), "deleting a section adds nothing");
    for (const std::string& l : gone)
      QOR_FUZZ_CHECK(core::NormalisedKey(l) != nH, "no header of a deleted section stays");
    QOR_FUZZ_CHECK(core::DeleteSectionLines(gone, section) == gone, "a deleted section stays deleted");
  }

  bool removed = false;
  const Lines less = core::DeleteLineLines(lines, section, value, &removed);
  QOR_FUZZ_CHECK(less.size() + (removed ? 1 : 0) == lines.size(), "a line delete removes one line or none");

  bool matched = false;
  const Lines appended = core::AppendValueLines(lines, section, key, value, &matched);
  QOR_FUZZ_CHECK(appended.size() >= lines.size() + (matched ? 1 : 0), "an append loses no line");

  const std::string renamedTo = "R" + std::string(section);
  if (section.find_first_of("\r\n") == std::string_view::npos) {
    const Lines renamed = core::RenameSectionLines(lines, section, renamedTo);
    QOR_FUZZ_CHECK(renamed.size() == lines.size(), "a rename keeps the line count");
    for (const std::string& l : renamed)
      QOR_FUZZ_CHECK(core::NormalisedKey(l) != nH, "no header keeps the old name");
  }
  core::CountSectionLines(lines, section);
}

void CheckProfile(std::string_view fileText, std::string_view section, std::string_view key) {
  profile::Profile p;
  p.LoadText(fileText);
  const std::optional<std::string> got = p.Get(section, key);
  const auto pairs = p.Section(section);
  std::optional<std::string> first;
  for (const auto& [k, v] : pairs) {
    QOR_FUZZ_CHECK(text::TrimBlanks(k) == k && text::TrimBlanks(v) == v, "keys and values come trimmed");
    if (!first && text::EqualsNoCase(k, text::TrimBlanks(key))) first = v;
  }
  QOR_FUZZ_CHECK(got == first, "a lookup gives the first key of the section");
  if (got) QOR_FUZZ_CHECK(p.HasSection(section), "a found key has its section");
  QOR_FUZZ_CHECK(p.Get(text::LowerAscii(section), text::UpperAscii(key)) == got,
                 "sections and keys compare case-blind");
  QOR_FUZZ_CHECK(p.Get(" " + std::string(section) + "\t", "\t" + std::string(key) + " ") == got,
                 "surrounding blanks do not count");
  if (!got) QOR_FUZZ_CHECK(p.GetInt(section, key, -7) == -7, "a missing key gives the default");
  else p.GetInt(section, key, 0);

  // What the core writes into an empty file, the profile reads back.
  if (PlainName(section) && PlainName(key) && section.find('*') == std::string_view::npos &&
      text::TrimBlanks(section) == section && text::TrimBlanks(key) == key) {
    profile::Profile fresh;
    const std::string value = "v" + std::string(section);
    fresh.LoadText(core::JoinSettingsLines(core::WriteValueLines({}, section, key, value)));
    QOR_FUZZ_CHECK(fresh.Get(section, key) == std::optional<std::string>(std::string(text::TrimBlanks(value))),
                   "a value the core writes reads back");
  }
}

// Bytes both readers see alike: printable ASCII, tab, CR and LF (the core
// also drops other control bytes and folds national letters; the profile
// leaves those as they are).
bool PlainText(std::string_view s) {
  for (char c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 127 || (b < 32 && c != '\t' && c != '\r' && c != '\n')) return false;
  }
  return true;
}

void CheckSections(const Lines& lines, std::string_view fileText, std::string_view section) {
  for (core::SectionEnd end : {core::SectionEnd::kNextHeader, core::SectionEnd::kEmptyLine}) {
    const core::SectionSpan span = core::FindSection(lines, section, end);
    const std::vector<core::SectionSpan> all = core::FindSections(lines, section, end);
    QOR_FUZZ_CHECK(span.found == !all.empty(), "the first section is the first of all");
    if (!span.found) {
      QOR_FUZZ_CHECK(span.begin == lines.size() && span.end == lines.size(), "a missing section is empty");
      continue;
    }
    QOR_FUZZ_CHECK(all.front().header == span.header && all.front().end == span.end,
                   "the first section is the first of all");
    QOR_FUZZ_CHECK(core::IsSectionHeaderOf(lines[span.header], section), "the span starts at its header");
    QOR_FUZZ_CHECK(span.begin == span.header + 1 && span.end <= lines.size(), "the span follows its header");
    for (std::size_t i = span.begin; i < span.end; ++i)
      QOR_FUZZ_CHECK(!core::IsSectionHeader(lines[i]), "no header inside a section");
    if (span.end < lines.size())
      QOR_FUZZ_CHECK(core::IsSectionHeader(lines[span.end]) ||
                         (end == core::SectionEnd::kEmptyLine && core::NormalisedKey(lines[span.end]).empty()),
                     "a section ends where its rule says");
  }
  // The core's readers and the private-profile reader agree on the section
  // a header opens and on its key=value lines.
  if (!PlainText(fileText) || !PlainText(section) || section.find_first_of("[]") != std::string_view::npos) return;
  profile::Profile p;
  p.LoadText(fileText);
  QOR_FUZZ_CHECK(core::FindSection(lines, section).found == p.HasSection(section),
                 "the core and the profile find the same section");
  const auto pairs = p.Section(section);
  const std::vector<core::SectionValue> values = core::SectionValues(lines, section);
  QOR_FUZZ_CHECK(pairs.size() == values.size(), "the core and the profile read the same lines");
  for (std::size_t i = 0; i < pairs.size() && i < values.size(); ++i)
    QOR_FUZZ_CHECK(pairs[i].first == values[i].key && pairs[i].second == values[i].value,
                   "the core and the profile read the same keys and values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view section = Take(&rest);
  const std::string_view key = Take(&rest);
  const std::string_view value = Take(&rest);
  const std::string_view fileText = rest;

  const Lines lines = core::SplitSettingsLines(fileText);
  CheckLineModel(lines);
  CheckRewrites(lines, section, key, value);
  CheckProfile(fileText, section, key);
  CheckSections(lines, fileText, section);
  return 0;
}
