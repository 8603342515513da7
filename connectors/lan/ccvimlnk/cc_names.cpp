/*
 * Converts names between the gateway's form and cc:Mail's, judges incoming recipients and reads
 * the connector's settings. Settings text is split by TextLines, mapped through the input table
 * and normalised, so keys and most values are compared and stored in one form. JudgeRecipient
 * depends on that: it normalises the post office of an address the same way before comparing it
 * with the gate names that ParseCcSettings gathered.
 */
#include "connectors/lan/ccvimlnk/cc_names.h"

#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/text/text.h"

namespace qor::connectors::lan {

namespace {

// A normalised value cut at its first "{".
std::string GateValue(std::string_view normalisedLine, std::size_t valueAt) {
  // valueAt is the length of the key, 9 for "GATENAME=", and must not exceed the line; the callers
  // test the prefix first. "GATENAME=HQ{CC}" gives "HQ".
  std::string v(normalisedLine.substr(valueAt));
  std::size_t brace = v.find('{');
  if (brace != std::string::npos) v.resize(brace);
  return v;
}

// Looks at the first two characters only and expects upper case, which normalised lines have. An
// empty value counts as off.
bool OnOff(std::string_view value) { return value.substr(0, 2) == "ON"; }

// Takes digits only; a sign, a letter or an empty value gives the fallback. The limit is tested
// before each digit is added, so n never passes 1000009 and cannot overflow an int.
int Number(std::string_view value, int fallback) {
  if (value.empty()) return fallback;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9' || n > 100000) return fallback;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// A final line end adds no empty line, but blank lines in between are kept: "a\r\n\r\nb\r\n" gives
// "a", "" and "b". One "\r" is taken off each line, so files with plain "\n" work too.
std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string line(text.substr(0, lf));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return lines;
}

std::string EscapeCcMailName(std::string_view name) {
  std::string head(name), tail;
  std::size_t paren = head.find('(');
  if (paren != std::string::npos) {
    // The tail gets exactly one blank in front, and the head is trimmed after the cut, so any
    // number of blanks before "(" comes out as one.
    tail = " " + head.substr(paren);
    head.resize(paren);
  }
  head = std::string(platform::text::TrimSpaces(head));
  std::string out;
  for (char c : head) {
    if (c == '_') out += "__";
    else if (c == ' ') out += '_';
    else out += c;
  }
  return out + tail;
}

// Pairs are taken from the left, so "a___b" becomes "a_ b". Escaping "a _b" also gives "a___b", so
// a blank followed by "_" does not survive the round trip.
std::string UnescapeCcMailName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '_') {
      out += name[i];
    } else if (i + 1 < name.size() && name[i + 1] == '_') {
      out += '_';
      ++i;
    } else {
      out += ' ';
    }
  }
  return out;
}

IncomingRecipient JudgeRecipient(std::string_view address, std::string_view fullName, bool fanDemand,
                                 const std::vector<std::string>& gateNames, const core::ConversionTable& input) {
  IncomingRecipient r;
  std::string line(address);
  std::size_t at = line.find(" at ");
  if (at != std::string::npos && !fullName.empty()) line = std::string(fullName) + line.substr(at);
  else if (fanDemand) r.headerOnly = true;
  line = core::MapChars(input, line);
  if (!r.headerOnly) {
    // Searched again because the line may have been rebuilt and mapped since. For "John Smith at
    // HQ" the part from " at " on normalises to "ATHQ", which matches gate "HQ". Without " at "
    // the whole line is compared: "jdoe" gives "JDOE" and stays header-only.
    std::size_t pos = line.find(" at ");
    std::string office = core::NormalisedKey(UnescapeCcMailName(pos == std::string::npos ? line : line.substr(pos)));
    r.headerOnly = true;
    for (const std::string& gate : gateNames)
      if (office == "AT" + gate) r.headerOnly = false;
  }
  r.line = std::move(line);
  return r;
}

namespace {

// A folder setting: upper-cased as the other values, but with the blanks
// inside it kept, so that a path with a blank still names its folder.
std::string FolderValue(std::string_view mapped) {
  std::size_t eq = mapped.find('=');
  const std::string_view v = eq == std::string_view::npos ? std::string_view() : mapped.substr(eq + 1);
  return platform::text::UpperAscii(platform::text::TrimControlsAndSpaces(v));
}

}  // namespace

bool ParseCcSettings(std::string_view text, const core::ConversionTable& input, CcSettings* s) {
  *s = CcSettings();
  // The first GATENAME of the section is the connector's own and later ones are ignored; for the
  // other keys the last line wins.
  bool gateTaken = false;
  std::vector<std::string> lines;
  for (const std::string& raw : TextLines(text)) lines.push_back(core::MapChars(input, raw));
  // The first [CCMAIL] is the module's own; every other section's gate
  // names are the other post offices.
  const core::SectionSpan own = core::FindSection(lines, "CCMAIL");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == own.header) continue;
    const std::string& mapped = lines[i];
    const std::string line = core::NormalisedKey(mapped);
    if (i < own.begin || i >= own.end) {
      if (line.starts_with("GATENAME=")) {
        std::string gate = GateValue(line, 9);
        if (!gate.empty()) s->gateNames.push_back(std::move(gate));
      }
      continue;
    }
    // The view points into line, so it must be used within this turn of the loop; the string
    // settings copy it.
    auto value = [&](std::string_view key) -> std::string_view {
      return line.starts_with(key) ? std::string_view(line).substr(key.size()) : std::string_view();
    };
    // Takes the mapped line, not the normalised one, which has already lost the blanks inside the
    // path.
    if (line.starts_with("DIR=")) s->dir = FolderValue(mapped);
    else if (line.starts_with("GATENAME=")) {
      if (!gateTaken) s->gateName = GateValue(line, 9);
      gateTaken = true;
    } else if (line.starts_with("CCDIR=")) s->ccDir = FolderValue(mapped);
    else if (line.starts_with("QOR=")) s->qor = value("QOR=");
    else if (line.starts_with("PW=")) s->pw = value("PW=");
    else if (line.starts_with("INT=")) s->interval = Number(value("INT="), 5);
    else if (line.starts_with("CHARCODE=")) s->charCode = Number(value("CHARCODE="), 16);
    else if (line.starts_with("BODYCODE=")) s->bodyCode = Number(value("BODYCODE="), 16);
    else if (line.starts_with("RTFFILE=")) s->rtfFile = value("RTFFILE=");
    else if (line.starts_with("FANDEMAND=")) s->fanDemand = OnOff(value("FANDEMAND="));
    else if (line.starts_with("IMMEDIATESYNC=")) s->immediateSync = OnOff(value("IMMEDIATESYNC="));
    else if (line.starts_with("IMPORTEXPORT=")) s->importExport = OnOff(value("IMPORTEXPORT="));
    else if (line.starts_with("FIRSTNAME=")) s->firstNameFirst = value("FIRSTNAME=").substr(0, 2) == "1";
  }
  return own.found;
}

// Covers all the [CCMAIL] sections and all their GATENAME lines, where ParseCcSettings keeps just
// the first gate name of the first section. Empty values are listed too.
std::vector<std::string> CcSectionGateNames(std::string_view text, const core::ConversionTable& input) {
  std::vector<std::string> names;
  std::vector<std::string> lines;
  for (const std::string& raw : TextLines(text)) lines.push_back(core::MapChars(input, raw));
  for (const core::SectionSpan& span : core::FindSections(lines, "CCMAIL")) {
    for (std::size_t i = span.begin; i < span.end; ++i) {
      const std::string line = core::NormalisedKey(lines[i]);
      if (line.starts_with("GATENAME=")) names.push_back(GateValue(line, 9));
    }
  }
  return names;
}

}  // namespace qor::connectors::lan
