// The Notes connectors answer with their address books in EXPORT.OUT; the
// run turns the entries of the gateway's Notes post offices into the list.
#include <string>
#include <vector>

#include "admin/dirsync/answer_files.h"
#include "admin/dirsync/dirsync.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"

namespace qor::admin::dirsync {

namespace fs = platform::fs;

namespace {

std::string From(const std::string& text, std::size_t column) {
  return column - 1 < text.size() ? text.substr(column - 1) : std::string();
}

// "CN=Eva Berg/OU=Sales/O=Acme" -> "Eva Berg/Sales/Acme": each component
// keeps its value. A component without "=" stays whole.
std::string DisplayName(const std::string& fullName) {
  std::string out;
  std::size_t start = 0;
  while (start < fullName.size()) {
    std::size_t slash = fullName.find('/', start);
    std::size_t end = slash == std::string::npos ? fullName.size() : slash + 1;
    std::string part = fullName.substr(start, end - start);
    std::size_t eq = part.find('=');
    if (eq != std::string::npos) part.erase(0, eq + 1);
    out += part;
    start = end;
  }
  return out;
}

// PO.MAP: the first line whose part before "=" matches the domain gives
// the gateway post office.
std::string MapDomain(const std::vector<std::string>& map, const std::string& domain) {
  const std::string key = core::NormalisedKey(domain);
  for (const std::string& line : map) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (core::NormalisedKey(line.substr(0, eq)) == key) return line.substr(eq + 1);
  }
  return domain;
}

}  // namespace

void DirectorySync::ConvertNotesExport() {
  std::vector<std::string> settings;
  if (ReadSettingsLines(settings) != 0) return;
  const core::SectionSpan notes = core::FindSection(settings, "Notes", core::SectionEnd::kEmptyLine);
  if (!notes.found) return;
  std::vector<std::string> gates;
  for (std::size_t i = notes.begin; i < notes.end; ++i) {
    const std::string n = core::NormalisedKey(settings[i]);
    if (!n.starts_with("GATENAME=")) continue;
    std::string gate = n.substr(9);
    gate = gate.substr(0, gate.find('{'));
    gates.push_back(gate);
  }

  std::string text;
  fs::ReadFile(ModuleFile("EXPORT.OUT"), &text);
  const AnswerText exported = ReadAnswerText(text, true);
  if (!exported.complete) {
    // Converting the part a crashed writer left would make a short list.
    Log("EXPORT.OUT is not complete (" + std::to_string(text.size()) + " bytes, " + IncompleteReason(text) +
        "); no list is made from it");
    return;
  }
  // An entry with a NUL or a stray CR is passed over whole.
  const std::vector<std::string>& all = exported.lines;
  std::vector<bool> keep(all.size(), true);
  for (std::size_t bad : exported.badLines) {
    std::size_t first = bad - 1, last = bad - 1;
    while (first > 0 && !all[first - 1].empty()) --first;
    while (last < all.size() && !all[last].empty()) ++last;
    if (keep[bad - 1]) Log("EXPORT.OUT: the entry of line " + std::to_string(bad) + " is passed over");
    for (std::size_t k = first; k < last; ++k) keep[k] = false;
  }
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < all.size(); ++k)
    if (keep[k]) lines.push_back(all[k]);
  std::string map;
  fs::ReadFile(ModuleFile("PO.MAP"), &map);
  const AnswerText mapText = ReadAnswerText(map, false);
  std::vector<std::string> poMap;
  for (std::size_t l = 0; l < mapText.lines.size(); ++l) {
    if (mapText.Bad(l)) {
      Log("PO.MAP: line " + std::to_string(l + 1) + " is passed over");
      continue;
    }
    poMap.push_back(mapText.lines[l]);
  }

  std::vector<std::string> out;
  for (const std::string& gate : gates) {
    std::size_t at = 0;
    for (;;) {
      while (at < lines.size() && !lines[at].starts_with("MailDomain:")) ++at;
      if (at >= lines.size()) break;
      std::string domain = From(lines[at], 13);
      while (at < lines.size() && !lines[at].starts_with("FullName:")) ++at;
      if (at >= lines.size()) break;
      std::string display = DisplayName(From(lines[at], 11));
      ++at;
      domain = MapDomain(poMap, domain);
      if (core::NormalisedKey(domain) != gate) continue;
      if (!module.fullName) display = display.substr(0, display.find('/'));
      if (at >= lines.size()) break;
      const std::string qor = "QOR: " + display + "@" + domain;
      if (lines[at].starts_with("DirSync:")) {
        const bool listed = From(lines[at], 10).substr(0, 1) == "1";
        ++at;
        if (!listed && !module.dirAll) continue;
        out.push_back(qor);
      } else {
        out.push_back(qor);
        out.push_back(lines[at++]);
        if (out.back().empty()) continue;
      }
      while (at < lines.size()) {
        out.push_back(lines[at++]);
        if (out.back().empty()) break;
      }
      if (!out.back().empty()) out.emplace_back();
    }
  }
  // The list appears whole under its final name, or not at all.
  const std::string target = ModuleFile("DIR_SYNC.NEW");
  core::ThrowIfIoError(fs::WriteFileAtomic(target, JoinListLines(out)), "Create " + target);
}

}  // namespace qor::admin::dirsync
