/*
 * Edits the gateway's paging settings in a temporary file beside the main settings file, so
 * cancelling only has to delete that file. Free functions transform lists of settings lines, and
 * PagingSetup applies them to the temporary file and keeps the dialog's values. Open prepares the
 * file, then reads the provider lists and the first page, and it has to succeed before the other
 * edits make sense. Moves between providers go through SwitchProvider, which stores the shown page
 * before loading the next. Save flushes the remaining values and replaces the main file if its
 * content still equals what Open read.
 */
#include "admin/setup/modem/paging_setup.h"

#include <algorithm>

#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace fs = platform::fs;
namespace ui = platform::ui;
using Lines = std::vector<std::string>;

namespace {

// Longest international prefix and longest gate name kept on reading; anything beyond is cut off.
constexpr std::size_t kMaxText = 255;
const char* const kSection = "Paging";

using platform::text::UpperAscii;

// The text after marker up to the next "}" (empty without the marker).
std::string BraceValue(std::string_view value, std::string_view marker) {
  // With "NRT{CUT:2}{PREF:0}" and the marker "PREF:" the result is "0". If the closing brace is
  // absent, find gives npos and the rest of the value is taken.
  auto at = value.find(marker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = value.substr(at + marker.size());
  return std::string(rest.substr(0, rest.find('}')));
}

void SortCaseBlind(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return platform::text::LessNoCase(a, b); });
}

void MissingExt(const core::GatewayState& state, const std::string& provider) {
  ui::MessageBox("\"Ext\" keyword missing in section [SMS:" + provider + "]", "Error in " + state.IniFileName,
                 ui::Icon::kWarning);
}

}  // namespace

void ShowWriteError(int code, const std::string& name) {
  ui::MessageBox(fs::DosCodeText(code) + "!\r\nCan not write " + name, "I/O Error #" + std::to_string(code),
                 ui::Icon::kStop);
}

// ---- line forms ------------------------------------------------------------------

bool ParseAreaCodeLine(std::string_view normalisedLine, AreaCodeLine* line) {
  // A line with "=" in first place is the default provider line, not an area code, so it is turned
  // away along with lines that have no "=".
  auto eq = normalisedLine.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  std::string_view key = normalisedLine.substr(0, eq);
  // Ordinary settings such as Dir or Receipt share the section with the area codes; the numeric
  // key tells them apart. *line is still untouched when this fails.
  if (!core::IsInteger(key)) return false;
  std::string_view value = normalisedLine.substr(eq + 1);
  line->code = std::string(key);
  // "46=NRT{CUT:1}{PREF:0}" gives code "46", ext "NRT", cut "1" and prefix "0". Without a brace
  // the whole value is the ext.
  line->ext = std::string(value.substr(0, value.find('{')));
  line->cut = BraceValue(value, "CUT:");
  line->prefix = BraceValue(value, "PREF:");
  return true;
}

// Ext "NRT", cut "1" and prefix "0" give "NRT {Cut:1} {Pref:0}". This is the form for the file;
// ParseAreaCodeLine looks for upper-case markers, so the line must be normalised before it is
// parsed.
std::string AreaCodeValue(std::string_view ext, std::string_view cut, std::string_view prefix) {
  std::string value(ext);
  if (!cut.empty()) value += " {Cut:" + std::string(cut) + "}";
  if (!prefix.empty()) value += " {Pref:" + std::string(prefix) + "}";
  return value;
}

Lines WithoutAreaCodeLines(const Lines& lines, std::string_view code, bool* removed) {
  const std::string wanted = core::NormalisedKey(code);
  // Matches are only marked at first, because the section spans index into the unchanged input.
  // Duplicates of the code, in whichever [Paging] block they stand, are all marked.
  std::vector<bool> drop(lines.size(), false);
  *removed = false;
  for (const core::SectionSpan& paging : core::FindSections(lines, kSection)) {
    for (std::size_t i = paging.begin; i < paging.end; ++i) {
      const std::string n = core::NormalisedKey(lines[i]);
      auto eq = n.find('=');
      if (eq != std::string::npos && n.substr(0, eq) == wanted) drop[i] = *removed = true;
    }
  }
  Lines out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!drop[i]) out.push_back(lines[i]);
  return out;
}

Lines WithDefaultProviderLine(const Lines& lines, std::string_view ext) {
  Lines kept;
  for (const std::string& line : lines)
    if (line.empty() || line[0] != '=') kept.push_back(line);
  // An empty ext means no default provider: the old line is gone and no new one is added.
  if (ext.empty()) return kept;
  // At the end of [Paging]'s first block, or of the file without one.
  const core::SectionSpan paging = core::FindSection(kept, kSection, core::SectionEnd::kEmptyLine);
  // The position was looked up in kept, after the old default lines were taken out. An index found
  // in the original lines would be too high by one for each line removed above it.
  Lines out = kept;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(paging.found ? paging.end : out.size()),
             "=" + std::string(ext));
  return out;
}

// With country "46" and prefix "00", "Tel=+46123" becomes "Tel=0123" and "Tel=+4512" becomes
// "Tel=004512". With country "1", "Tel=+1555" becomes "Tel=555". The plus sign goes in each case,
// which is what marks a number as still to be converted.
Lines LocalisedNumbers(const Lines& lines, std::string_view countryCode, std::string_view internationalPrefix,
                       bool* changed) {
  Lines out;
  bool provider = false;
  *changed = false;
  for (const std::string& line : lines) {
    const std::string n = core::NormalisedKey(line);
    if (core::IsSectionHeader(line)) {
      // Each header sets the flag anew, so a Tel line in a section of another kind is left as it
      // is.
      provider = core::IsSectionHeaderWithPrefix(line, "SMS:");
    } else if (provider && n.starts_with("TEL=+")) {
      // The test used the normalised line, so spellings such as "tel = +46" match too, but the
      // number is cut from the original line and keeps its own blanks.
      const std::string rest = line.substr(line.find('+') + 1);
      const std::string c = rest.substr(0, countryCode.size());
      std::string local;
      if (c != countryCode) {
        local = "Tel=" + std::string(internationalPrefix) + rest;
      } else if (countryCode == "1") {
        local = "Tel=" + rest.substr(1);
      } else {
        local = "Tel=0" + rest.substr(countryCode.size());
      }
      out.push_back(local);
      *changed = true;
      continue;
    }
    out.push_back(line);
  }
  return out;
}

// "46 (Sweden),00" gives shown "46 (Sweden)", code "46" and prefix "00". Without a comma the whole
// value is shown and the prefix stays empty; without a bracket code equals shown.
CountryValue SplitCountryValue(std::string_view value) {
  CountryValue v;
  auto comma = value.find(',');
  v.shown = std::string(value.substr(0, comma));
  if (comma != std::string_view::npos) v.prefix = std::string(value.substr(comma + 1, kMaxText));
  v.code = v.shown;
  if (auto open = v.code.find('('); open != std::string::npos) {
    v.code.erase(open);
    core::StripTrailingChar(v.code, ' ');
  }
  return v;
}

bool HasBlank(std::string_view text) {
  // The cast matters where char is signed: an accented letter would be negative there and would
  // count as a blank.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

int RemoveAreaCodeLine(const core::GatewayState& state, const std::string& file, std::string_view code) {
  // A failed check or read returns its code before anything is written.
  if (int rc = core::CheckFile(state, file, true, false); rc != 0) return rc;
  std::string text;
  if (int rc = fs::ReadFile(state.Path(file), &text); rc != 0) return rc;
  bool removed = false;
  Lines out = WithoutAreaCodeLines(core::SplitSettingsLines(text), code, &removed);
  // No matching line counts as success, and the file is not rewritten for it.
  if (!removed) return 0;
  int rc = core::ReplaceFileChecked(state.Path(file), core::JoinSettingsLines(out));
  if (rc != 0) ShowWriteError(rc, fs::BaseName(file));
  return rc;
}

// ---- the dialog ----------------------------------------------------------------------

PagingSetup::PagingSetup(const core::GatewayState& state)
    : state_(state), mainFile_(state.IniPath()), templateFile_(state.GatewayDir + "\\" + kPagingTemplate) {}

// After a successful Save or a refused Open the name is already empty, and this does nothing.
PagingSetup::~PagingSetup() { DropWorkingCopy(); }

// An empty workFile_ stands for "no working copy". Clearing the name after the removal lets this
// be called repeatedly and makes Save refuse to run without a copy.
void PagingSetup::DropWorkingCopy() {
  if (workFile_.empty()) return;
  fs::Remove(workFile_);
  workFile_.clear();
}

// A copy of a name nobody else uses, readable by its owner only: it holds
// every module password the main file holds.
bool PagingSetup::MakeWorkingCopy() {
  if (core::CheckFile(state_, mainFile_, true, false) != 0) return false;
  // The same bytes fill the copy and later serve as the reference for MainFileUnchanged, so the
  // two cannot come from different states of the main file.
  if (int rc = fs::ReadFile(state_.Path(mainFile_), &mainAtOpening_); rc != 0) {
    core::CheckFile(state_, mainFile_, true, false);
    return false;
  }
  fs::File file;
  std::string name;
  int rc = core::CreateTempFileBeside(state_.Path(mainFile_), &file, &name);
  if (rc == 0) {
    // The name is recorded before the steps that can fail, so that DropWorkingCopy can delete a
    // half-made file.
    workFile_ = name;
    // Access is narrowed while the file is still empty; the passwords are written only once that
    // has succeeded.
    rc = fs::SetOwnerOnly(name);
    if (rc == 0) rc = file.Write(mainAtOpening_);
    if (rc == 0) rc = file.Close();
  }
  if (rc != 0) {
    ShowWriteError(rc, "a copy of " + state_.IniFileName);
    // Closed before the removal, as Windows can refuse to delete a file that is still open.
    file.Close();
    DropWorkingCopy();
    return false;
  }
  return true;
}

// The working copy is read afresh on each call, so changes made through Write and the core Ini
// functions show up here without any cache to refresh.
Lines PagingSetup::WorkLines() const {
  std::string text;
  if (fs::ReadFile(workFile_, &text) != 0) return {};
  return core::SplitSettingsLines(text);
}

int PagingSetup::WriteWorkLines(const Lines& lines) const {
  int rc = core::ReplaceFileChecked(workFile_, core::JoinSettingsLines(lines));
  if (rc != 0) ShowWriteError(rc, fs::BaseName(workFile_));
  return rc;
}

std::string PagingSetup::Read(const std::string& section, const std::string& key) const {
  return core::IniReadValue(state_, section, key, workFile_);
}

int PagingSetup::Write(const std::string& section, const std::string& key, const std::string& value) const {
  return core::IniWriteValue(state_, section, key, value, workFile_);
}

bool PagingSetup::Open(const std::function<bool()>& chooseCountry) {
  ui::BusyCursor busy;
  // A name left from an earlier opening would make SwitchProvider save the old page into the new
  // copy.
  shownProvider_.clear();
  if (!MakeWorkingCopy()) return false;
  if (core::IniCountSections(state_, kSection, workFile_) == 0 && !TakeTemplateDefaults()) {
    DropWorkingCopy();
    return false;
  }
  // A first setup always comes through here, because TakeTemplateDefaults has just deleted
  // Country. An empty chooseCountry counts as a refusal.
  if (Read(kSection, "Country").empty() && !(chooseCountry && chooseCountry())) {
    DropWorkingCopy();
    return false;
  }
  // The order matters. Old sections must have their "SMS:" names before Localise and ReadProviders
  // look for them, and CountryChanged supplies the code and prefix that Localise works with.
  UpgradeOldSections();
  CountryChanged();
  Localise();
  reportToSender = UpperAscii(Read(kSection, "Receipt")) == "ON";
  outsidePrefix = Read(kSection, "Prefix");
  ReadGateNames();
  ReadProviders();
  // The first installed provider is shown. shownProvider_ is still empty, so the switch loads its
  // page without saving one before it.
  selected_ = installed_.empty() ? -1 : 0;
  SwitchProvider();
  return true;
}

// First setup: the template's [Paging] without its country list, which
// stays in the template only.
bool PagingSetup::TakeTemplateDefaults() {
  if (core::CheckFile(state_, templateFile_, true, true) != 0) return false;
  if (!core::IniCopySection(state_, templateFile_, workFile_, kSection, kSection)) return false;
  core::IniDeleteKey(state_, kSection, "Country", workFile_);
  return true;
}

void PagingSetup::UpgradeOldSections() {
  struct Old {
    const char *section, *name, *ext, *prot;
  };
  // Each row holds an old section name, the name it gets now, and the Ext and Prot values written
  // into it.
  static constexpr Old kOld[] = {{"SMST", "SMS:SE Telia", "NRT", "UCP"},
                                 {"SMSE", "SMS:SE Europolitan", "NRE", "CIMD"},
                                 {"SMSC", "SMS:SE Comviq", "NRC", "UCP"},
                                 {"SMSN", "SMS:US NDC", "NRN", "TAP"}};
  // Looked up beforehand so that the question appears once, and only when at least one old section
  // exists.
  bool any = false;
  for (const Old& o : kOld) any = any || core::IniCountSections(state_, o.section, workFile_) > 0;
  if (!any) return;
  // On No the old sections stay as they are and the opening goes on; ReadProviders does not list
  // them, as their names lack the "SMS:" part.
  if (ui::MessageBox("Upgrade Paging Setup?", "Paging", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return;
  for (const Old& o : kOld) {
    // Skipping absent sections keeps Ext and Prot from being written for a provider that was not
    // set up.
    if (core::IniCountSections(state_, o.section, workFile_) == 0) continue;
    // The rename comes first because the following calls address the section by its new name.
    core::IniRenameSection(state_, o.section, o.name, workFile_);
    Write(o.name, "Ext", o.ext);
    Write(o.name, "Prot", o.prot);
    core::IniDeleteKey(state_, o.name, "Int14", workFile_);
  }
}

void PagingSetup::CountryChanged() { country_ = SplitCountryValue(Read(kSection, "Country")); }

void PagingSetup::Localise() {
  bool changed = false;
  Lines out = LocalisedNumbers(WorkLines(), country_.code, country_.prefix, &changed);
  // The working copy is rewritten only when a number was converted.
  if (changed) WriteWorkLines(out);
}

void PagingSetup::ReadGateNames() {
  gateNames.clear();
  // Every [Paging] block: OK writes them all back into the first.
  const Lines work = WorkLines();
  for (const core::SectionSpan& paging : core::FindSections(work, kSection)) {
    for (const core::SectionValue& v : core::SpanValues(work, paging))
      if (platform::text::EqualsNoCase(v.key, "GateName")) gateNames.push_back(v.value.substr(0, kMaxText));
  }
}

// The template decides which providers exist here: each of its "SMS:" sections goes to one of the
// two lists, depending on whether the working copy has lines for it. A provider section found only
// in the working copy appears in neither. If the template cannot be read, both lists stay empty.
void PagingSetup::ReadProviders() {
  supported_.clear();
  installed_.clear();
  if (core::CheckFile(state_, templateFile_, true, true) != 0) return;
  std::string text;
  if (fs::ReadFile(state_.Path(templateFile_), &text) != 0) return;
  const Lines work = WorkLines();
  for (const std::string& line : core::SplitSettingsLines(text)) {
    if (!core::IsSectionHeaderWithPrefix(line, "SMS:")) continue;
    const std::string section = core::SectionNameOfHeader(line);
    // The lists hold bare names: "SMS:SE Telia" is kept as "SE Telia", and Install and Remove put
    // "SMS:" in front again.
    const std::string name = section.substr(section.find(':') + 1);
    (core::CountSectionLines(work, section) > 0 ? installed_ : supported_).push_back(name);
  }
  SortCaseBlind(supported_);
  SortCaseBlind(installed_);
}

// The row number is kept, not the name, so after a list change the same row can mean another
// provider, whose page SwitchProvider then loads. With row 2 selected and only two providers left,
// the choice becomes -1.
void PagingSetup::RefreshProviderChoice() {
  if (selected_ >= static_cast<int>(installed_.size())) selected_ = -1;
}

void PagingSetup::AddGateName(const std::string& name) { gateNames.push_back(name); }

bool PagingSetup::DeleteGateName(std::size_t index) {
  if (index >= gateNames.size()) return false;
  if (ui::MessageBox("Delete Gatename?", "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  gateNames.erase(gateNames.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool PagingSetup::Install(const std::string& name) {
  const std::string section = "SMS:" + name;
  auto it = std::find(supported_.begin(), supported_.end(), name);
  if (it == supported_.end()) return false;
  // The section is copied before the lists are touched, so a failed copy leaves both lists as they
  // were.
  if (!core::IniCopySection(state_, templateFile_, workFile_, section, section)) {
    ui::MessageBox("Provider could not be copied!", "Error", ui::Icon::kWarning);
    return false;
  }
  supported_.erase(it);
  installed_.push_back(name);
  SortCaseBlind(installed_);
  RefreshProviderChoice();
  // The section fresh from the template may hold numbers in international form, which Open could
  // not have converted.
  Localise();
  // Sorting the new name in can shift the rows, so the page is brought in line with the selected
  // row again.
  KeepShownWhenRefused();
  return true;
}

bool PagingSetup::Remove(const std::string& name) {
  const std::string section = "SMS:" + name;
  auto it = std::find(installed_.begin(), installed_.end(), name);
  if (it == installed_.end()) return false;
  // A failed deletion returns before the lists change, so the provider is still shown as
  // installed.
  if (core::IniDeleteSection(state_, section, workFile_) != 0) return false;
  installed_.erase(it);
  supported_.push_back(name);
  SortCaseBlind(supported_);
  // With the name cleared, the coming switch does not save the page of the removed provider, which
  // would write its values into the deleted section again.
  if (platform::text::EqualsNoCase(shownProvider_, section)) shownProvider_.clear();
  RefreshProviderChoice();
  KeepShownWhenRefused();
  return true;
}

// The lists changed under the shown provider; when its values cannot be
// saved yet it stays shown and selected.
void PagingSetup::KeepShownWhenRefused() {
  if (SwitchProvider()) return;
  // A refusal needs a non-empty shownProvider_, and Remove clears that for a provider it deletes,
  // so the name is still in the list. substr(4) drops "SMS:".
  auto it = std::find(installed_.begin(), installed_.end(), shownProvider_.substr(4));
  selected_ = static_cast<int>(it - installed_.begin());
}

bool PagingSetup::SelectProvider(int row) {
  const int before = selected_;
  // A row outside the list is treated as no selection.
  selected_ = row >= 0 && row < static_cast<int>(installed_.size()) ? row : -1;
  if (SwitchProvider()) return true;
  // On a refusal the page still shows the former provider, so the selection has to go back to it.
  selected_ = before;
  return false;
}

bool PagingSetup::PageSavable() const {
  // With the login off, SavePage does not write ID and PW, so their content does not matter then.
  if (!page.loginEnabled || (!HasBlank(page.id) && !HasBlank(page.pw))) return true;
  ui::MessageBox("The Login ID and the Password cannot hold blanks.", "Paging", ui::Icon::kWarning);
  return false;
}

// Brings the page in line with selected_ and is the only caller of SavePage and LoadPage. It
// returns false only when the shown login holds blanks, and then page and shownProvider_ are
// unchanged.
bool PagingSetup::SwitchProvider() {
  ui::BusyCursor busy;
  if (selected_ < 0) {
    page = ProviderFields{};
    shownProvider_.clear();
    return true;
  }
  // The save happens even when the selected row is the one already shown; Save relies on this to
  // get the last edits into the working copy.
  if (!shownProvider_.empty()) {
    if (!PageSavable()) return false;
    SavePage();
  }
  page.enabled = true;
  // Set between the save and the load, because both use shownProvider_ as the section to work on.
  shownProvider_ = "SMS:" + installed_[static_cast<std::size_t>(selected_)];
  LoadPage();
  return true;
}

void PagingSetup::SavePage() {
  const std::string& s = shownProvider_;
  Write(s, "Tel", page.tel);
  // Port 0 leaves the existing line alone. "COM7" is loaded as 0, being above kComPortCount, and
  // so survives a save unless a port is chosen.
  if (page.port > 0) Write(s, "Port", "COM" + std::to_string(page.port));
  // An index outside the table writes an empty value, which LoadPage takes as 9600.
  Write(s, "Baud", page.baud >= 0 && page.baud < kBaudRateCount ? kBaudRates[page.baud] : "");
  // A parity that is not set is stored as "E", and bits other than 8 as "7", the same defaults
  // LoadPage uses for empty values.
  Write(s, "Parity", page.parity == 'O' ? "O" : page.parity == 'N' ? "N" : "E");
  Write(s, "Bits", page.bits == 8 ? "8" : "7");
  // "Unlimited" is not a number, so the key is deleted; LoadPage turns the absent key back into
  // "Unlimited".
  if (core::IsInteger(page.maxMsg)) {
    Write(s, "MaxMsg", page.maxMsg);
  } else {
    core::IniDeleteKey(state_, s, "MaxMsg", workFile_);
  }
  Write(s, "Init", page.init);
  // With the login off, the ID and PW lines in the file are left as they are.
  if (page.loginEnabled) {
    Write(s, "ID", page.id);
    Write(s, "PW", page.pw);
  }
}

void PagingSetup::LoadPage() {
  const std::string& s = shownProvider_;
  page.tel = Read(s, "Tel");
  page.protocol = Read(s, "Prot");
  const std::string ext = core::NormalisedKey(Read(s, "Ext"));
  std::string byDefault;
  for (const std::string& line : WorkLines()) {
    // The default line stands in [Paging]'s first block; the first one counts.
    if (!line.empty() && line[0] == '=') {
      byDefault = core::NormalisedKey(line.substr(1));
      break;
    }
  }
  // The check for an empty ext keeps a provider without Ext from passing as the default when there
  // is no default line either.
  page.isDefault = !ext.empty() && ext == byDefault;

  const std::string port = UpperAscii(Read(s, "Port"));
  if (port.starts_with("COM")) {
    const char d = port.size() > 3 ? port[3] : '\0';
    // "COM" with no digit after it counts as port 1.
    page.port = d >= '0' && d <= '9' ? d - '0' : 1;
    if (page.port > kComPortCount) page.port = 0;
  }
  const std::string baud = core::NormalisedKey(Read(s, "Baud"));
  if (baud.empty()) {
    page.baud = 2;   // 9600
  } else {
    for (int i = 0; i < kBaudRateCount; ++i)
      if (baud == kBaudRates[i]) page.baud = i;
  }
  const std::string parity = UpperAscii(Read(s, "Parity"));
  const char p = parity.empty() ? 'E' : parity[0];
  if (p == 'E' || p == 'N' || p == 'O') page.parity = p;
  page.bits = core::NormalisedKey(Read(s, "Bits")) == "8" ? 8 : 7;
  const std::string maxMsg = Read(s, "MaxMsg");
  page.maxMsg = maxMsg.empty() ? "Unlimited" : UpperAscii(maxMsg);
  page.init = Read(s, "Init");
  page.loginEnabled = core::IniSectionHasPrefix(state_, s, "ID", workFile_);
  // Both fields are emptied when the login is off, so that the login of the provider shown before
  // does not stay on the page.
  page.id = page.loginEnabled ? Read(s, "ID") : "";
  page.pw = page.loginEnabled ? Read(s, "PW") : "";
}

bool PagingSetup::SetDefault(bool checked) {
  if (shownProvider_.empty()) return false;
  const std::string ext = core::NormalisedKey(Read(shownProvider_, "Ext"));
  if (ext.empty()) {
    MissingExt(state_, shownProvider_.substr(4));
    return false;
  }
  // Unchecking passes an empty ext, which takes the default line out. Checking removes the old
  // line and adds the new one in a single rewrite, so two defaults do not stand side by side.
  if (WriteWorkLines(WithDefaultProviderLine(WorkLines(), checked ? ext : "")) != 0) return false;
  // Set only after the write succeeded, so the page agrees with the file.
  page.isDefault = checked;
  return true;
}

std::vector<AreaCodeRow> PagingSetup::AreaCodeRows() const {
  std::vector<AreaCodeRow> rows;
  const Lines work = WorkLines();
  std::vector<std::string> codeLines;
  // Lines are normalised here because ParseAreaCodeLine expects upper-case "CUT:" and "PREF:",
  // while the file may hold "{Cut:1}".
  for (const core::SectionSpan& paging : core::FindSections(work, kSection))
    for (std::size_t i = paging.begin; i < paging.end; ++i) codeLines.push_back(core::NormalisedKey(work[i]));
  for (const std::string& n : codeLines) {
    AreaCodeLine a;
    if (!ParseAreaCodeLine(n, &a)) continue;
    // The area-code line names its provider only by Ext, so the section holding the matching Ext
    // line supplies the name to show.
    const std::string section = core::IniFindSectionOfLine(state_, "Ext=" + a.ext, workFile_);
    if (section.empty()) continue;   // no provider serves it: it stays in the file, unlisted
    auto colon = section.find(':');
    rows.push_back({colon == std::string::npos ? section : section.substr(colon + 1), a.code, a.cut, a.prefix});
  }
  return rows;
}

bool PagingSetup::DeleteAreaCode(const std::string& code) {
  if (ui::MessageBox("Delete area code?", "Paging", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  // The line leaves the working copy at once; the main file follows only with Save.
  return RemoveAreaCodeLine(state_, workFile_, code) == 0;
}

bool PagingSetup::MainFileUnchanged() const {
  std::string now;
  // The whole content is compared, not a time stamp. A main file that cannot be read counts as
  // changed.
  return fs::ReadFile(state_.Path(mainFile_), &now) == 0 && now == mainAtOpening_;
}

bool PagingSetup::HoldsProviderPassword(const Lines& lines) const {
  bool provider = false;
  for (const std::string& line : lines) {
    // The prefix has no colon, so sections still under an old name such as "SMST" are checked for
    // passwords as well.
    if (core::IsSectionHeader(line)) provider = core::IsSectionHeaderWithPrefix(line, "SMS");
    else if (provider && core::NormalisedKey(line).starts_with("PW=")) return true;
  }
  return false;
}

int PagingSetup::Save() {
  // Also returned without a working copy or when the page cannot be saved; for the caller any
  // value but 0 means not saved.
  constexpr int kChangedMeanwhile = 5;
  auto refuseChanged = [this] {
    ui::MessageBox(state_.IniFileName +
                       " was changed by another program while the paging setup was open.\r\n"
                       "The paging setup was not saved; close it and open it again.",
                   "Paging", ui::Icon::kWarning);
    return kChangedMeanwhile;
  };
  if (workFile_.empty()) return kChangedMeanwhile;
  // Checked before directories are created and values written, so that a refused page has no side
  // effects.
  if (!PageSavable()) return kChangedMeanwhile;
  // This early check avoids creating directories for a save that is bound to be refused; the one
  // right before the replacement is still needed, as the main file can change in between.
  if (!MainFileUnchanged()) return refuseChanged();

  std::string dir = Read(kSection, "Dir");
  if (dir.empty()) dir = state_.GatewayDir + "\\GATES\\PAGING";
  core::ForceDirectory(dir + "\\OUT", true);
  core::ForceDirectory(dir + "\\IN", false);
  Write(kSection, "Dir", dir);
  Write(kSection, "Receipt", reportToSender ? "ON" : "OFF");
  Write(kSection, "Prefix", outsidePrefix);
  // The old entries are all deleted and the list is then appended one by one, which keeps its
  // order and lets removed names disappear.
  core::IniDeleteKey(state_, kSection, "GateName", workFile_);
  for (const std::string& name : gateNames) core::IniAppendValue(state_, kSection, "GateName", name, workFile_);
  // Selecting the same row again flushes the shown page. It has to come before the working copy is
  // read for the replacement, or the last edits would be missing.
  if (!SwitchProvider()) return kChangedMeanwhile;

  // The main file is replaced in one rename, and only if it is still the
  // file this dialog copied: another administrator's change is never lost.
  std::string work;
  if (int rc = fs::ReadFile(workFile_, &work); rc != 0) return rc;
  if (!MainFileUnchanged()) return refuseChanged();
  const std::string target = state_.Path(mainFile_);
  // Once a provider section has a PW line, the new main file is to be readable by its owner only;
  // otherwise the ordinary replacement is used.
  int rc = HoldsProviderPassword(core::SplitSettingsLines(work)) ? core::ReplaceFileOwnerOnly(target, work)
                                                                  : core::ReplaceFileChecked(target, work);
  // The working copy stays after a failed replacement, so OK can be tried again with all edits in
  // place.
  if (rc != 0) {
    ShowWriteError(rc, state_.IniFileName);
    return rc;
  }
  DropWorkingCopy();
  return 0;
}

}  // namespace qor::admin::setup
