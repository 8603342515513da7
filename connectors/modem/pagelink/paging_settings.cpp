/*
 * Turns the INI text into the module's settings and its provider records. LoadPagingSettings keeps
 * every line it reads in copy, takes the [Paging] keys from that copy and then points the log at
 * its file. ReadProviders works on such a copy alone and never touches the disk, so it can be run
 * again for every call. Both recognise keys by the normalised form of a line and end a section by
 * the kEmptyLine rule.
 */
#include "connectors/modem/pagelink/paging_settings.h"

#include "connectors/modem/common/settings_keys.h"
#include "connectors/modem/common/text_file.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"

namespace qor::connectors::pagelink {

namespace fs = platform::fs;
using namespace modem;


bool LoadPagingSettings(const std::string& programDir, ModemLog& log, PagingSettings* s) {
  *s = PagingSettings{};
  // Set right after the reset, so a false return leaves the defaults, this directory and a log
  // path that was not changed.
  s->programDir = programDir;
  TextFile file(fs::Join(programDir, "QORPAGE.INI"));
  bool opened = false;
  fs::File probe;
  // The module file is tried quietly; only the fallback's failure is logged.
  if (fs::Open(file.Path(), fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &probe) ==
      fs::kOk) {
    // Closed before OpenTextFile takes the same path; should that second open fail, opened stays
    // false and QOR3.INI gets its turn.
    probe.Close();
    opened = OpenTextFile(file, log) == 0;
  }
  if (!opened) {
    file.Bind(fs::Join(programDir, "QOR3.INI"));
    if (OpenTextFile(file, log) != 0) return false;
  }
  std::string line;
  while (file.ReadLine(&line)) s->copy.push_back(line);
  const core::SectionSpan paging = core::FindSection(s->copy, "Paging", core::SectionEnd::kEmptyLine);
  for (std::size_t i = paging.begin; i < paging.end; ++i) {
    // A key that comes twice in the section counts with its last line, since each match overwrites
    // the field.
    const std::string norm = core::NormalisedKey(s->copy[i]);
    if (KeyMatches(norm, "DIR")) {
      s->moduleDir = ValueFromNormalised(norm, "DIR");
    } else if (KeyMatches(norm, "PREFIX")) {
      s->prefix = ValueFromNormalised(norm, "PREFIX");
    } else if (KeyMatches(norm, "INITLIMIT")) {
      s->initLimit = PositiveOr(ValueFromNormalised(norm, "INITLIMIT"), 120);
    } else if (KeyMatches(norm, "ANSWERLIMIT")) {
      s->answerLimit = PositiveOr(ValueFromNormalised(norm, "ANSWERLIMIT"), 120);
    } else if (KeyMatches(norm, "CALLLIMIT")) {
      s->callLimit = PositiveOr(ValueFromNormalised(norm, "CALLLIMIT"), 3600);
    }
  }
  CloseTextFile(file, log);
  // Without DIR the log lies in the program directory, not wherever the
  // process happens to run.
  s->logPath = fs::Join(s->moduleDir.empty() ? programDir : s->moduleDir, "QOR3PAGE.LOG");
  log.SetPath(s->logPath);
  return true;
}

std::string OldProviderName(char letter) {
  switch (letter) {
    case 'C': return "Comviq";
    case 'E': return "Europolitan";
    case 'M': return "Telia Minicall";
    case 'N': return "NDC";
    case 'T': return "Telia GSM/SMS";
    default: return {};
  }
}

// Each matching header yields a provider, even with no keys under it; what the section leaves out
// keeps the default of the struct.
std::vector<Provider> ReadProviders(const std::vector<std::string>& copy) {
  std::vector<Provider> providers;
  for (std::size_t h = 0; h < copy.size(); ++h) {
    if (!core::IsSectionHeaderWithPrefix(copy[h], "SMS")) continue;
    // [SMS:name], or the older [SMSx] of one provider letter.
    const std::string header = core::SectionNameOfHeader(copy[h]);
    Provider p;
    std::string headerLetter;
    // "[SMS:US NDC]" gives the name "US NDC" and keeps ext "NR" and letter "N"; "[SMST]" gives ext
    // "NRT", letter "T" and the name "Telia GSM/SMS". A bare "[SMS]" takes neither branch and
    // stays nameless.
    if (header.size() > 3 && header[3] == ':') {
      p.name = header.substr(4);
    } else if (header.size() > 3) {
      headerLetter = header.substr(3, 1);
      p.ext = "NR" + headerLetter;
      p.letter = headerLetter;
      p.name = OldProviderName(header[3]);
    }
    // Set before the keys are read, so that MAXMSG can still override it. It looks at the header's
    // letter only: a new-form section with PROT=TERM keeps 1000.
    if (headerLetter == "T" || headerLetter == "V") p.maxMsg = 2;
    std::string prot;
    bool haveProt = false;
    const core::SectionSpan section = core::SectionAt(copy, h, core::SectionEnd::kEmptyLine);
    for (std::size_t i = section.begin; i < section.end; ++i) {
      const std::string& line = copy[i];
      const std::string norm = core::NormalisedKey(line);
      int n;
      // ID and PW are taken from the raw line, the other keys from the normalised one, so
      // credentials keep the form in which they were written.
      if (KeyMatches(norm, "TEL")) p.tel = ValueFromNormalised(norm, "TEL");
      else if (KeyMatches(norm, "EXT")) p.ext = ValueFromNormalised(norm, "EXT");
      else if (KeyMatches(norm, "PORT")) p.port = ValueFromNormalised(norm, "PORT");
      else if (KeyMatches(norm, "PROT")) prot = ValueFromNormalised(norm, "PROT"), haveProt = true;
      else if (KeyMatches(norm, "BAUD")) p.baud = ValueFromNormalised(norm, "BAUD");
      else if (KeyMatches(norm, "INIT")) p.init = ValueFromNormalised(norm, "INIT");
      else if (KeyMatches(norm, "ID")) p.id = ValueFromLine(line, "ID");
      else if (KeyMatches(norm, "PW")) p.pw = ValueFromLine(line, "PW");
      else if (KeyMatches(norm, "MAXMSG") && ParseWholeNumber(ValueFromNormalised(norm, "MAXMSG"), &n))
        p.maxMsg = n;
    }
    if (haveProt) {
      // A value other than the four names is itself taken as the letter. PROT wins over the
      // header: "[SMST]" with PROT=UCP speaks "M" but keeps ext "NRT" and its limit of 2.
      p.letter = prot == "TERM" ? "V" : prot == "TAP" ? "N" : prot == "UCP" ? "M" : prot == "CIMD" ? "E" : prot;
    }
    providers.push_back(std::move(p));
  }
  return providers;
}

}  // namespace qor::connectors::pagelink
