/*
 * Finds the settings file, reads it whole into a copy and fills an MciSettings from one section of
 * that copy. The file chosen also decides where the log goes, so the log path is set before a
 * missing section or key is reported. Values are taken line by line, each by the first key that
 * matches, and what is absent keeps its default. The result tells the caller how far loading got;
 * on the early returns the settings hold whatever was filled up to then.
 */
#include "connectors/modem/mcilink/mci_settings.h"

#include "connectors/modem/common/settings_keys.h"
#include "connectors/modem/common/text_file.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"

namespace qor::connectors::mcilink {

namespace fs = platform::fs;
using namespace modem;

namespace {

// A missing interval is 60 like one that is not a number; an explicit 0 stays.
int IntervalValue(const std::string& value) {
  // Left unset on purpose: it is read only when ParseWholeNumber reports success.
  int n;
  return ParseWholeNumber(value, &n) ? n : 60;
}

}  // namespace

StartUp LoadMciSettings(const std::string& programDir, ModemLog& log, MciSettings* s) {
  *s = MciSettings{};
  s->programDir = programDir;
  TextFile file(fs::Join(programDir, "QORMCI.INI"));
  fs::File probe;
  // The probe finds out whether QORMCI.INI can be opened at all, and is closed before OpenTextFile
  // opens the same path.
  if (fs::Open(file.Path(), fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &probe) ==
      fs::kOk) {
    probe.Close();
    s->readModuleFile = OpenTextFile(file, log) == 0;
  }
  // Still false after a failed probe and after a failed OpenTextFile alike, so either one leads to
  // QOR3.INI.
  if (!s->readModuleFile) {
    file.Bind(fs::Join(programDir, "QOR3.INI"));
    if (OpenTextFile(file, log) != 0) return StartUp::kNoSettingsFile;
  }
  // Beside QORMCI.INI the log lies in the program directory itself, with QOR3.INI in GATES\MCIMAIL
  // below it.
  s->logDir = s->readModuleFile ? programDir : fs::Join(programDir, "GATES\\MCIMAIL");
  s->logPath = fs::Join(s->logDir, "QOR3MCI.LOG");
  log.SetPath(s->logPath);

  // The copy holds headers in their normalised form, the other lines as written.
  std::string read;
  while (file.ReadLine(&read))
    s->copy.push_back(core::IsSectionHeader(read) ? core::NormalisedKey(read) : read);
  CloseTextFile(file, log);
  s->intNight = 60;
  s->officeInt = 60;
  s->timeout = 180;
  // The span holds indices into s->copy, so the copy must be complete by now. An empty line ends
  // the section, and a key placed after one is not read.
  const core::SectionSpan own = core::FindSection(s->copy, "MCIMail", core::SectionEnd::kEmptyLine);
  if (!own.found) {
    log.Write("Cannot find [MCIMAIL] section in QOR.INI");
    return StartUp::kNoSection;
  }
  // Later lines overwrite earlier ones, so a key given twice keeps its last value. OFFICESTART and
  // OFFICEEND stay 0 when absent, but become 7 and 18 when present without a number.
  for (std::size_t i = own.begin; i < own.end; ++i) {
    const std::string& line = s->copy[i];
    // Keys are recognised in the normalised line. TEL, DEBUG, TIMEOUT and the office hours take
    // their value from the line as read instead.
    const std::string norm = core::NormalisedKey(line);
    int n;
    if (KeyMatches(norm, "DIR")) s->moduleDir = ValueFromNormalised(norm, "DIR");
    else if (KeyMatches(norm, "PORT")) s->port = ValueFromNormalised(norm, "PORT");
    else if (KeyMatches(norm, "BAUD")) s->baud = ValueFromNormalised(norm, "BAUD");
    else if (KeyMatches(norm, "DATABITS")) s->dataBits = ValueFromNormalised(norm, "DATABITS");
    else if (KeyMatches(norm, "STOPBITS")) s->stopBits = ValueFromNormalised(norm, "STOPBITS");
    else if (KeyMatches(norm, "PARITY")) s->parity = ValueFromNormalised(norm, "PARITY");
    else if (KeyMatches(norm, "TEL")) s->tel = ValueFromLine(line, "TEL");
    else if (KeyMatches(norm, "SCRIPTFILE")) s->scriptFile = ValueFromNormalised(norm, "SCRIPTFILE");
    else if (KeyMatches(norm, "INT")) s->intNight = IntervalValue(ValueFromNormalised(norm, "INT"));
    else if (KeyMatches(norm, "OFFICEINT")) s->officeInt = IntervalValue(ValueFromNormalised(norm, "OFFICEINT"));
    else if (KeyMatches(norm, "OFFICESTART"))
      s->officeStart = ParseWholeNumber(ValueFromLine(line, "OFFICESTART"), &n) ? n : 7;
    else if (KeyMatches(norm, "OFFICEEND"))
      s->officeEnd = ParseWholeNumber(ValueFromLine(line, "OFFICEEND"), &n) ? n : 18;
    else if (KeyMatches(norm, "DEBUG"))
      s->debug = ValueFromLine(line, "DEBUG").substr(0, 2) == "ON";
    else if (KeyMatches(norm, "TIMEOUT"))
      s->timeout = ParseWholeNumber(ValueFromLine(line, "TIMEOUT"), &n) && n >= 0 ? n : 180;
    else if (KeyMatches(norm, "INITLIMIT"))
      s->initLimit = PositiveOr(ValueFromNormalised(norm, "INITLIMIT"), 120);
    else if (KeyMatches(norm, "ANSWERLIMIT"))
      s->answerLimit = PositiveOr(ValueFromNormalised(norm, "ANSWERLIMIT"), 300);
    else if (KeyMatches(norm, "CALLLIMIT"))
      s->callLimit = PositiveOr(ValueFromNormalised(norm, "CALLLIMIT"), 3600);
    else if (KeyMatches(norm, "PARTLIMIT"))
      s->partLimit = PositiveOr(ValueFromNormalised(norm, "PARTLIMIT"), 1000000);
  }
  // Catches a DIR key without a value as well as a missing one.
  if (s->moduleDir.empty()) {
    log.Write("Cannot find DIR= keyword in QOR.INI");
    return StartUp::kNoDir;
  }
  return StartUp::kLoaded;
}

}  // namespace qor::connectors::mcilink
