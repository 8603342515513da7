/*
 * Gets the user directories of GroupWise, MS Exchange and MS Mail by exchanging files with the
 * modules that serve them. A request file is dropped, its disappearance shows that the module has
 * taken it, and the answer is then turned into list entries. For GroupWise and Exchange the
 * entries are built here and written to DIR_SYNC.NEW in the module's folder; for MS Mail the
 * module is left to create that file, and only the relay changes are worked out here. The request
 * functions share the DirectorySync run, whose module settings they read and partly change and
 * whose sectionName they set.
 */
#include "admin/dirsync/requests.h"

#include <algorithm>
#include <string>
#include <vector>

#include "admin/dirsync/dirsync.h"
#include "core/gateway_settings.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/message_queue.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::dirsync {

namespace fs = platform::fs;

namespace {

constexpr std::int64_t kAnswerScanPauseMs = 1000;
constexpr std::int64_t kExportSettleMs = 2000;
// Applied after a line is split, so an overlong field is cut without shifting the columns behind
// it.
constexpr std::size_t kCsvFieldMax = 255;
constexpr std::size_t kExchangeGateMax = 40;
// GATENAME= lines past this count are ignored.
constexpr std::size_t kExchangeGateCount = 200;
constexpr std::size_t kRelayEntryMax = 255;

std::string Trailing(std::string text) { return std::string(platform::text::TrimTrailingBlanks(text)); }

// A GroupWise field's value: the line as written after its "=" and one more
// character, up to the next ";".
std::string FieldValue(const std::string& line) {
  std::size_t eq = line.find('=');
  // A line that ends right after "=" gives an empty value; without the check substr would throw
  // for a start past the end.
  if (eq == std::string::npos || eq + 2 > line.size()) return {};
  std::string value = line.substr(eq + 2);
  return value.substr(0, value.find(';'));
}

void WriteWhole(const std::string& path, const std::vector<std::string>& lines) {
  core::ThrowIfIoError(fs::WriteFileAtomic(path, JoinListLines(lines)), "Create " + path);
}

}  // namespace

// ---- GroupWise ----------------------------------------------------------------

std::vector<std::string> ConvertGroupWiseAnswer(DirectorySync& run, const std::vector<std::string>& answer,
                                                const std::vector<std::string>& ngwIni, bool& listed) {
  // The whole answer is scanned once per gate, so the result is grouped by gate, and a user who
  // matches two gates is written twice.
  const ModuleSyncSettings& m = run.module;
  std::string ngwDomain;
  // The filter when the settings hold no VISIBILITY= line. A user's value is looked up in it by
  // its first four letters: "SYST" is found, "POST" is not.
  std::string visibility = "VISIBILITY=SYSTEM";
  std::vector<std::string> gates;
  for (const std::string& line : ngwIni) {
    const std::string n = core::NormalisedKey(line);
    if (n.starts_with("DOMAIN=")) ngwDomain = n.substr(7);
    else if (n.starts_with("VISIBILITY=")) visibility = n;
    else if (n.starts_with("GATENAME=")) {
      // Taken from the raw line, not the normalised one, so the log shows the gate as written.
      // "GATENAME=GWPO {acme.com}" gives "GWPO".
      std::string gate = line.substr(line.find('=') + 1);
      gates.push_back(Trailing(std::string(platform::text::TrimBlanks(gate.substr(0, gate.find('{'))))));
    }
  }
  // Only ever sets listed to true, so the caller has to start it at false.
  for (const std::string& line : answer)
    if (core::NormalisedKey(line).starts_with("OPERATION=LIST")) listed = true;

  std::vector<std::string> out;
  for (const std::string& gate : gates) {
    const std::size_t dot = gate.find('.');
    // With the extra address on, the gates without a dot already write the domain form of each
    // address as well.
    if (m.extraQorAddress && dot != std::string::npos) continue;
    run.Log("Post Office: " + gate);
    // "ACME.GWPO" asks for both domain ACME and post office GWPO; a plain "GWPO" leaves gateDomain
    // empty and the domain is judged by the settings instead.
    const std::string gateDomain = dot == std::string::npos ? std::string() : core::NormalisedKey(gate.substr(0, dot));
    const std::string gateOffice = core::NormalisedKey(dot == std::string::npos ? gate : gate.substr(dot + 1));
    std::size_t i = 0;
    while (i < answer.size()) {
      if (!core::NormalisedKey(answer[i]).starts_with("DS-USER=")) {
        ++i;
        continue;
      }
      // An empty domain or office means "no match" further down, whereas a user without a
      // Visibility line counts as visible.
      std::string domain, office, first, last, object, alias;
      bool visible = true;
      // A user's block is the run of lines that start with a blank. The line that ends it is not
      // consumed, so the outer loop can recognise it as the next DS-User.
      for (++i; i < answer.size() && answer[i].starts_with(" "); ++i) {
        const std::string n = core::NormalisedKey(answer[i]);
        if (n.starts_with("DOMAIN=")) {
          const std::string value = FieldValue(answer[i]);
          if (dot != std::string::npos) domain = core::NormalisedKey(value) == gateDomain ? value : std::string();
          else {
            // For a plain gate every domain will do unless domainInAddress is set; then it must
            // equal the DOMAIN= of the settings. The normalised form is kept because ngwDomain is
            // normalised too.
            domain = core::NormalisedKey(value);
            if (m.domainInAddress && domain != ngwDomain) domain.clear();
          }
        } else if (n.starts_with("POST-OFFICE=")) {
          const std::string value = FieldValue(answer[i]);
          office = core::NormalisedKey(value) == gateOffice ? value : std::string();
        } else if (n.starts_with("VISIBILITY=")) {
          // Compared without regard to case: the filter is normalised.
          const std::string value = platform::text::UpperAscii(FieldValue(answer[i]).substr(0, 4));
          if (visibility.find(value) == std::string::npos) visible = false;
        } else if (n.starts_with("OBJECT=")) object = FieldValue(answer[i]);
        else if (n.starts_with("LAST-NAME=")) last = FieldValue(answer[i]);
        else if (n.starts_with("FIRST-NAME=")) first = FieldValue(answer[i]);
        else if (n.starts_with("GW-ALIAS=")) {
          // The search starts behind the nine characters of "GW-ALIAS=". In "GW-ALIAS=X=QOR;" it
          // finds the "=" after X, and the kind becomes "QOR".
          std::size_t second = n.find('=', 9);
          std::string kind = second == std::string::npos ? std::string() : n.substr(second + 1);
          kind = kind.substr(0, kind.find(';'));
          if (kind == "QOR" && i + 1 < answer.size()) {
            // The alias text stands on the line after its kind, so that line is consumed here.
            ++i;
            run.Log(answer[i]);
            alias = FieldValue(answer[i]);
          }
        }
      }
      if (!visible || domain.empty() || office.empty()) continue;
      // An alias takes the place of the address, and the object name moves to a GroupWiseName line
      // so that it is not lost.
      if (!alias.empty()) {
        run.Log("Alias: " + alias);
        out.push_back("QOR: " + alias);
        out.push_back(dot == std::string::npos ? "GroupWiseName: " + object + " @ " + office
                                               : "GroupWiseName: " + object + " @ " + domain + "." + office);
      } else {
        run.Log(object + " @ " + domain + "." + office);
        if (dot == std::string::npos) {
          out.push_back("QOR: " + object + " @ " + office);
          if (m.extraQorAddress) out.push_back("QOR: " + object + " @ " + domain + "." + office);
        } else {
          out.push_back("QOR: " + object + " @ " + domain + "." + office);
        }
      }
      out.push_back("FirstName: " + first);
      out.push_back("LastName: " + last);
      // The empty line ends the entry.
      out.emplace_back();
    }
  }
  return out;
}

// Drops one request into API_IN, waits for it to be taken, then scans API_OUT until a directory
// list turns up, the time limit passes or the user stops the run. Without a list it returns
// normally, so the caller can't take a return as proof of a new DIR_SYNC.NEW.
void RequestGroupWiseDirectory(DirectorySync& run) {
  ModuleSyncSettings& m = run.module;
  if (m.domainInAddress && m.extraQorAddress) {
    run.Log("Double QOR address not possible when post offices are not unique!");
    // Switched off in the run's own settings, because ConvertGroupWiseAnswer reads the same flag
    // later.
    m.extraQorAddress = false;
  }
  run.Log("Requesting creation of " + m.dir + "\\DIR_SYNC.NEW");
  const std::string apiIn = run.Gateway().Path(fs::Join(m.apiDir, "API_IN"));
  const std::string apiOut = run.Gateway().Path(fs::Join(m.apiDir, "API_OUT"));
  std::string request;
  for (int attempt = 0; attempt < core::kMessageNameAttempts; ++attempt) {
    request = fs::Join(apiIn, core::MakeMessageName() + ".API");
    if (!fs::Exists(request)) break;
    platform::clock::Sleep(10);
  }
  WriteWhole(request, {"WPC-API= " + m.apiVersion + ";", "MSG-TYPE= Admin;", "-GET-DIRECTORY-", "-END-"});
  run.Log("Waiting for API to handle request...");
  // However this wait ends, the scan below makes at least one pass.
  run.WaitUntil([&] { return !fs::Exists(request); });

  // The limit counts from here, so the time the request waited to be taken is not part of it.
  const std::int64_t start = platform::clock::Current().NowMillis();
  bool done = false;
  while (!done) {
    for (const fs::DirEntry& entry : fs::FindFiles(apiOut, "*.*")) {
      if (entry.is_directory) continue;
      const std::string path = fs::Join(apiOut, entry.name);
      // An answer still held by its writer is looked at on the next pass.
      fs::File file;
      if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &file) != 0)
        continue;
      std::string text;
      int code = file.ReadAll(&text);
      file.Close();
      if (code != 0) continue;
      const std::vector<std::string> lines = SplitListLines(text);
      // Only the first MSG-TYPE line decides. Files of another type are left in the folder for
      // whoever they are meant for.
      std::string type;
      for (const std::string& line : lines) {
        const std::string n = core::NormalisedKey(line);
        if (n.starts_with("MSG-TYPE=")) {
          type = n;
          break;
        }
      }
      if (type != "MSG-TYPE=ADMIN;") continue;

      std::vector<std::string> settings;
      run.ReadSettingsLines(settings);
      // The section's first block and the line that ends it, as the module's
      // file has always held them.
      const core::SectionSpan block = core::FindSection(settings, "GroupWise", core::SectionEnd::kEmptyLine);
      // The end is exclusive, so one more line is taken to include the line that closes the block;
      // min keeps the range valid when the block runs to the end of the settings.
      const std::vector<std::string> ngw(settings.begin() + static_cast<std::ptrdiff_t>(block.begin),
                                         settings.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min(block.end + 1, settings.size())));
      WriteWhole(run.ModuleFile("QORNGW.INI"), ngw);
      bool listed = false;
      std::vector<std::string> list = ConvertGroupWiseAnswer(run, lines, ngw, listed);
      // The list is built under a temporary name, so DIR_SYNC.NEW appears only when complete and
      // only for a directory list.
      const std::string temp = run.ModuleFile("DIR_SYNC.$$$");
      WriteWhole(temp, list);
      // Done before the test below so that an Admin answer without a list doesn't leave an older
      // DIR_SYNC.NEW behind.
      fs::Remove(run.ModuleFile("DIR_SYNC.NEW"));
      if (listed) {
        core::ThrowIfIoError(fs::RenameReplace(temp, run.ModuleFile("DIR_SYNC.NEW")), "Rename " + temp);
        run.Log("Creating " + m.dir + "\\DIR_SYNC.NEW");
        done = true;
      } else {
        fs::Remove(temp);
      }
      // The answer goes only after its list is in place: a failed write or rename throws before
      // this and leaves it in API_OUT. An Admin answer without a list is removed as well, and the
      // scan goes on.
      fs::Remove(path);
      if (done) break;
    }
    platform::ui::PumpOne();
    if (done) break;
    if (platform::clock::Current().NowMillis() - start >= kAnswerWaitMs) break;
    platform::clock::Sleep(kAnswerScanPauseMs);
    if (run.StopRequested()) {
      run.Log("Process user aborted!");
      break;
    }
  }
  run.sectionName = "GROUPWISE";
}

// ---- MS Exchange --------------------------------------------------------------

std::vector<std::string> SplitCsvLine(std::string_view line) {
  // Starts with one field, so an empty line gives one empty field and n separating commas give n +
  // 1 fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Inside quotes a pair stands for one quote. For the four characters """" the first opens,
      // the middle two add one quote and the last closes, leaving a single quote as the field.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  for (std::string& f : fields)
    if (f.size() > kCsvFieldMax) f.resize(kCsvFieldMax);
  return fields;
}

// Reads the [Exchange] settings, asks for an export, waits until it can be opened, and keeps the
// rows whose gateway address lies in one of the gates. If either wait ends early or the export has
// no lines, it returns without writing DIR_SYNC.NEW.
void RequestExchangeDirectory(DirectorySync& run) {
  core::GatewayState& state = run.Gateway();
  ModuleSyncSettings& m = run.module;
  run.Log("Requesting directory from Exchange API");
  // The default rule; a PRIMARYINTERNETNAME= line below replaces it. It is stored in the run, not
  // in a local.
  m.primaryRule = "EXCHANGE";
  std::string addressType = "QOR";
  std::vector<std::string> gates;
  // SITENAME= is put in front and CONTAINER= is appended, so the site comes first whichever line
  // is read first.
  std::string container;
  bool remoteUsers = false;
  std::vector<std::string> settings;
  if (run.ReadSettingsLines(settings) != 0) {
    run.Log("Error opening INI file");
  } else {
    for (const std::string& line : core::SectionLines(settings, "Exchange", core::SectionEnd::kEmptyLine)) {
      const std::string n = core::NormalisedKey(line);
      if (n.starts_with("ADDRTYPE=")) addressType = n.substr(9, 16);
      else if (n.starts_with("REMOTEUSERS=")) remoteUsers = n.substr(12, 2) == "ON";
      else if (n.starts_with("PRIMARYINTERNETNAME=")) m.primaryRule = n.substr(20);
      else if (n.starts_with("GATENAME=") && gates.size() < kExchangeGateCount) {
        std::string gate = n.substr(9);
        gates.push_back(gate.substr(0, gate.find('{')).substr(0, kExchangeGateMax));
      } else if (n.starts_with("SITENAME=")) container = n.substr(9) + container;
      else if (n.starts_with("CONTAINER=")) container += n.substr(10);
    }
  }

  const std::string request = run.ModuleFile(remoteUsers ? "OUT\\EXPORT.TXT" : "OUT\\EXPORTM.TXT");
  WriteWhole(request, {"X-Tnef-Attach:", "MAIL FROM:QORADMIN@QOR", "RCPT TO:QORADMIN@QOR", "DATA:"});
  // Set before the waits so that the early returns below leave it set too.
  run.sectionName = "EXCHANGE";
  if (run.WaitUntil([&] { return !fs::Exists(request); }) != WaitEnd::kDone) return;
  platform::clock::Sleep(kExportSettleMs);
  const std::string exportFile = run.ModuleFile("EXPORT.OUT");
  // The export can be opened exclusively only once its writer has let go of it, so no half-written
  // file is read.
  if (run.WaitUntil([&] { return DirectorySync::OpensExclusively(exportFile); }) != WaitEnd::kDone) return;
  std::string text;
  core::ThrowIfIoError(fs::ReadFile(exportFile, &text), "Read " + exportFile);
  const std::vector<std::string> lines = SplitListLines(text);
  if (lines.empty()) return;

  // Columns are found by their heading, so their order is free. One that is absent stays at -1,
  // for which field() returns an empty string.
  int mailColumn = -1, firstColumn = -1, displayColumn = -1, lastColumn = -1, containerColumn = -1;
  const std::vector<std::string> header = SplitCsvLine(lines[0]);
  for (std::size_t c = 0; c < header.size(); ++c) {
    const std::string n = core::NormalisedKey(header[c]);
    if (n == "E-MAILADDRESSES") mailColumn = int(c);
    else if (n == "FIRSTNAME") firstColumn = int(c);
    else if (n == "DISPLAYNAME") displayColumn = int(c);
    else if (n == "LASTNAME") lastColumn = int(c);
    else if (n == "OBJ-CONTAINER") containerColumn = int(c);
  }
  run.Log(std::to_string(mailColumn) + "/" + std::to_string(firstColumn));
  auto field = [](const std::vector<std::string>& f, int c) { return c >= 0 && std::size_t(c) < f.size() ? f[std::size_t(c)] : std::string(); };
  auto mapped = [&](const std::string& t) { return core::MapChars(state.InputTable, t); };

  std::vector<std::string> out;
  const std::string typeTag = addressType + ":";
  for (std::size_t l = 1; l < lines.size(); ++l) {
    if (lines[l].empty()) continue;
    const std::vector<std::string> f = SplitCsvLine(lines[l]);
    for (std::size_t c = 0; c < f.size(); ++c) run.Log(std::to_string(c) + " : " + f[c]);
    const std::string mail = field(f, mailColumn);
    run.Log(mail);
    std::size_t at = platform::text::UpperAscii(mail).find(typeTag);
    if (at == std::string::npos) continue;
    std::string address = mail.substr(at + typeTag.size());
    address = address.substr(0, address.find('%'));
    std::size_t sign = address.find('@');
    // An address without "@" has an empty office, which never matches a gate.
    const std::string office = core::NormalisedKey(sign == std::string::npos ? std::string() : address.substr(sign + 1));
    bool ours = false;
    for (const std::string& g : gates) ours = ours || (!office.empty() && g == office);
    if (!ours) continue;
    const std::string objectContainer = field(f, containerColumn);
    if (!container.empty() && core::NormalisedKey(objectContainer) == container) continue;
    out.push_back("QOR: " + address);
    // Under this rule each SMTP part of the address field becomes an INT line, in the order of the
    // export. Other rules write none here.
    if (m.primaryRule == "EXCHANGE") {
      std::size_t p = 0;
      while (p < mail.size()) {
        std::size_t q = mail.find('%', p);
        if (q == std::string::npos) q = mail.size();
        const std::string part = mail.substr(p, q - p);
        if (platform::text::UpperAscii(part).starts_with("SMTP:")) out.push_back("INT: " + part.substr(5));
        p = q + 1;
      }
    }
    std::string first = field(f, firstColumn), last = field(f, lastColumn);
    // The display name is used only when both name columns are empty; one filled column is enough
    // to keep them as they are.
    if (first.empty() && last.empty()) {
      SplitName split = SplitDisplayName(&run, field(f, displayColumn), m.firstNameRule, m.lastNameRule);
      first = split.firstName;
      last = split.lastName;
    }
    out.push_back("FirstName: " + mapped(first));
    out.push_back("LastName: " + mapped(last));
    out.push_back("Organization: " + mapped(objectContainer));
    out.emplace_back();
  }
  WriteWhole(run.ModuleFile("DIR_SYNC.NEW"), out);
  // Removed last, so a failed write of the list leaves the export in place.
  fs::Remove(exportFile);
}

SplitName SplitDisplayName(DirectorySync* run, std::string_view displayName, std::string_view firstRule,
                           std::string_view lastRule) {
  // The words of the name. The rules "1" to "5" count them from one, the array from zero.
  std::string w[5];
  std::size_t current = 0;
  std::string rest(displayName);
  // With the last name first, all text before the comma stays together as one word: "van der Berg,
  // Eva" gives "van der Berg" and "Eva".
  if (lastRule == "1" && rest.find(',') != std::string::npos) {
    w[0] = rest.substr(0, rest.find(','));
    rest = std::string(platform::text::TrimBlanks(rest.substr(rest.find(',') + 1)));
    current = 1;
  }
  // The added blank closes the last word, which would otherwise never be stored.
  rest += ' ';
  auto wordChar = [](unsigned char c) {
    // Everything from 'A' up counts, including bytes above 127, which is why the character is
    // unsigned. Blanks, commas and round brackets separate, so "(Sales)" becomes the word "Sales".
    return c == '\'' || c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9') || c >= 'A';
  };
  std::string word;
  for (unsigned char c : rest) {
    if (wordChar(c)) {
      word += static_cast<char>(c);
      continue;
    }
    if (word.empty()) continue;
    // Words past the fifth stay with the fifth.
    if (current < 5) w[current++] = word;
    else w[4] += " " + word;
    word.clear();
  }
  auto initial = [](const std::string& s) { return s.size() == 1 || (s.size() == 2 && s[1] == '.'); };
  auto joinFrom = [&](std::size_t k) {
    std::string t = w[k];
    for (std::size_t j = k + 1; j < 5; ++j)
      if (!w[j].empty()) t += " " + w[j];
    return t;
  };
  SplitName out;
  // The first name must be worked out before the last, because rules 1 and 5 rearrange the words
  // that the last rule then counts.
  const char fr = firstRule.empty() ? '\0' : firstRule[0];
  if (fr == '1') {
    out.firstName = w[0];
    // An initial after the first word joins the first name and the later words move down. "A B C D
    // E F G" is held as A, B, C, D, "E F G"; the first name becomes "A B", and last rule 4 then
    // finds "E F G".
    if (initial(w[1])) {
      out.firstName += " " + w[1].substr(0, 1);
      w[1] = w[2];
      w[2] = w[3];
      w[3] = w[4];
      w[4].clear();
    }
  } else if (fr >= '2' && fr <= '4') {
    out.firstName = joinFrom(std::size_t(fr - '1'));
  } else if (fr == '5') {
    // Rule 5 takes the last word as first name and gathers those before it in the first slot.
    // "Berg Lund Eva K." gives the first name "Eva K" and leaves "Berg Lund" for last rule 1. A
    // single word gives no first name.
    int filled = 0;
    std::size_t k = 0;
    for (std::size_t j = 0; j < 5; ++j)
      if (!w[j].empty()) {
        ++filled;
        k = j;
      }
    if (filled >= 2) {
      if (initial(w[k]) && k > 1) {
        w[k - 1] += " " + w[k].substr(0, 1);
        w[k].clear();
        --k;
      }
      out.firstName = w[k];
      for (std::size_t j = 1; j < k; ++j)
        if (!w[j].empty()) w[0] += " " + w[j];
    }
  } else if (fr != '\0') {
    // A rule that starts with anything else is itself the name.
    out.firstName = std::string(firstRule);
  }
  const char lr = lastRule.empty() ? '\0' : lastRule[0];
  if (lr == '1') out.lastName = w[0];
  else if (lr >= '2' && lr <= '5') out.lastName = joinFrom(std::size_t(lr - '1'));
  else if (lr != '\0') out.lastName = std::string(lastRule);
  if (run != nullptr) {
    run->Log("Last_name: " + std::string(lastRule));
    run->Log("First_name: " + std::string(firstRule));
    for (const std::string& held : w) run->Log(held);
  }
  return out;
}

// ---- MS Mail ----------------------------------------------------------------------

std::string RelayDifference(std::string_view newList, std::string_view oldList) {
  // Starts as the whole new list; entries that also stand in the old list are cut out of it, so
  // new and changed ones remain.
  std::string relay;
  for (const std::string& line : SplitListLines(newList)) relay += line + "\r\n";
  std::string deletions;
  std::string entry;
  // Settles one entry of the old list. If its exact text is in the new list it is unchanged and is
  // dropped from the relay text; otherwise it becomes a deletion, with "Delete:" in place of the
  // four characters "QOR:". Deletions are put in front, so they come out in reverse order.
  auto complete = [&] {
    if (entry.empty()) return;
    if (entry.size() > kRelayEntryMax) entry.resize(kRelayEntryMax);
    std::size_t at = relay.find(entry);
    if (at != std::string::npos) relay.erase(at, entry.size());
    else deletions = "Delete:" + entry.substr(entry.size() > 4 ? 4 : entry.size()) + deletions;
    entry.clear();
  };
  for (const std::string& line : SplitListLines(oldList)) {
    // A new address also ends the entry before it, even if the empty line between them is absent.
    if (line.find("QOR:") != std::string::npos) {
      complete();
      entry = line + "\r\n";
    } else if (line.empty()) {
      // The empty line belongs to the compared text; without it an old entry would match a new one
      // that merely has more lines.
      if (!entry.empty()) entry += "\r\n";
      complete();
    } else if (!entry.empty()) {
      entry += line + "\r\n";
    }
  }
  complete();
  // Deletions come first, so a changed entry is deleted before it is added again.
  return deletions + relay;
}

void RequestMsMailDirectory(DirectorySync& run) {
  run.Log("Requesting creation of " + run.module.dir + "\\DIR_SYNC.NEW");
  CreateExportTrigger(run);
  run.Log("Waiting for DIR_SYNC.NEW to be created...");
  const std::string trigger = run.ModuleFile("OUT\\EXPORT.TXT");
  run.WaitUntil([&] { return !fs::Exists(trigger); });
  run.sectionName = "MSMAIL";
  if (!run.Gateway().Settings.DirRelayOn) return;
  // Cleared before the new list is read, so the return below can't leave the text of an earlier
  // run.
  run.relayText.clear();
  const std::string newRelay = run.ModuleFile("SMTP.NEW");
  const std::string oldRelay = run.ModuleFile("SMTP.TXT");
  std::string newText, oldText;
  if (fs::ReadFile(newRelay, &newText) != 0) return;
  fs::ReadFile(oldRelay, &oldText);
  // Must precede the rename, which replaces the old list. If the old text is empty, the whole new
  // list is relayed.
  run.relayText = RelayDifference(newText, oldText);
  // One rename: the previous relay list is never gone without its successor.
  core::ThrowIfIoError(fs::RenameReplace(newRelay, oldRelay), "Rename " + newRelay);
}

}  // namespace qor::admin::dirsync
