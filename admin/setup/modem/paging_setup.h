// The paging and SMS module's setup: the module's [Paging] section, the
// provider sections installed from the template file SMS.INI, the default
// provider and the area-code lines. Every change goes into a working copy of
// the main settings file; OK puts that copy in place of the main file in one
// rename, and only when nobody changed the main file meanwhile.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

inline constexpr int kPagingHelp = 290;
inline constexpr const char* kPagingTemplate = "SMS.INI";
inline constexpr const char* kBaudRates[] = {"1200", "2400", "9600", "19200", "38400", "57600", "115200"};
inline constexpr int kBaudRateCount = 7;
inline constexpr int kComPortCount = 6;

// ---- the line forms of [Paging] ---------------------------------------------

// One area-code line: the code as key, then the provider's Ext and the
// optional brace groups. Read from a normalised line, so Ext, cut and prefix
// come upper-cased and without blanks.
struct AreaCodeLine {
  std::string code, ext, cut, prefix;
};
// False when the line's key is not a whole number (no area-code line).
bool ParseAreaCodeLine(std::string_view normalisedLine, AreaCodeLine* line);
// Ext, then " {Cut:" + cut + "}" and " {Pref:" + prefix + "}" when set.
std::string AreaCodeValue(std::string_view ext, std::string_view cut, std::string_view prefix);
// Without the [Paging] line whose key is exactly code (longer codes that
// begin with it stay); *removed tells whether there was one.
std::vector<std::string> WithoutAreaCodeLines(const std::vector<std::string>& lines, std::string_view code,
                                              bool* removed);
// Every line beginning "=" removed; with ext, "=" + ext as the last line of
// [Paging]'s first block (before its first empty line or the next header,
// else at the end of the file).
std::vector<std::string> WithDefaultProviderLine(const std::vector<std::string>& lines, std::string_view ext);
// The provider numbers in international form ("Tel=+..." in an "[SMS:"
// section) made dialable from the gateway's country: a foreign number gets
// the international prefix, a home number its trunk 0 (none for country 1).
std::vector<std::string> LocalisedNumbers(const std::vector<std::string>& lines, std::string_view countryCode,
                                          std::string_view internationalPrefix, bool* changed);
// The two halves of a Country value: the shown code part (the name in
// brackets included), the bare code and the international prefix.
struct CountryValue {
  std::string shown, code, prefix;
};
CountryValue SplitCountryValue(std::string_view value);
// A text a settings line would not keep as typed (a blank or a control
// character).
bool HasBlank(std::string_view text);

// A rewrite that failed (disk full, the file held): its box.
void ShowWriteError(int code, const std::string& name);

// Removes the area-code line of code from [Paging] of a settings file.
// 0, or the code of a failed rewrite (its box was shown).
int RemoveAreaCodeLine(const core::GatewayState& state, const std::string& file, std::string_view code);

// ---- the dialog ---------------------------------------------------------------

// What the Provider page shows for the provider chosen in "Select Provider:".
struct ProviderFields {
  bool enabled = false;
  bool isDefault = false;
  std::string protocol = "---";
  std::string tel;
  int port = 0;        // 1..6; 0 when none is selected
  int baud = -1;       // index into kBaudRates; -1 when none is selected
  char parity = 0;     // 'O', 'E', 'N'; 0 when none is checked
  int bits = 0;        // 7 or 8; 0 when none is checked
  std::string maxMsg;  // "Unlimited" or the number
  std::string init;
  bool loginEnabled = false;
  std::string id, pw;
};

struct AreaCodeRow {
  std::string provider, code, cut, prefix;
};

class PagingSetup {
 public:
  explicit PagingSetup(const core::GatewayState& state);
  // Deletes the working copy (Cancel, Escape, the close box, or after OK).
  ~PagingSetup();
  PagingSetup(const PagingSetup&) = delete;
  PagingSetup& operator=(const PagingSetup&) = delete;

  // The dialog's opening. chooseCountry shows the country dialog on the
  // working copy (true after its OK); it is asked when [Paging] has no
  // Country. False: the dialog does not open (a box said why, or the country
  // was not chosen), the working copy is gone and nothing changed.
  bool Open(const std::function<bool()>& chooseCountry);
  const std::string& WorkFileName() const { return workFile_; }
  const std::string& TemplateFileName() const { return templateFile_; }

  // ---- General ----
  // The two halves of Country; the form shows "----" for an empty one.
  const std::string& CountryCodeText() const { return country_.shown; }
  const std::string& InternationalPrefix() const { return country_.prefix; }
  const std::string& LocalCountryCode() const { return country_.code; }
  // After the country dialog's OK: Country read again from the working copy.
  void CountryChanged();
  bool reportToSender = false;
  std::string outsidePrefix;
  std::vector<std::string> gateNames;
  void AddGateName(const std::string& name);
  // Asks "Delete Gatename?"; true when the entry went.
  bool DeleteGateName(std::size_t index);

  const std::vector<std::string>& Supported() const { return supported_; }
  const std::vector<std::string>& Installed() const { return installed_; }
  // ">>": the provider's section copied from the template. False after the
  // box ("Provider could not be copied!"); nothing moved.
  bool Install(const std::string& name);
  // "<<": the provider's section deleted, without asking.
  bool Remove(const std::string& name);

  // ---- Provider ----
  // The row of "Select Provider:" (the installed providers), -1 for none.
  int Selected() const { return selected_; }
  // Chooses a row and switches the page: the shown provider is saved first.
  // False when the shown values cannot be saved (a box said why): the shown
  // provider stays selected.
  bool SelectProvider(int row);
  ProviderFields page;
  // "Default Provider:" clicked: the default line follows at once. False
  // (after the box) when the shown provider has no Ext; nothing changed.
  bool SetDefault(bool checked);

  // ---- Area Codes ----
  std::vector<AreaCodeRow> AreaCodeRows() const;
  // Asks "Delete area code?"; true when the line went.
  bool DeleteAreaCode(const std::string& code);

  // OK. 0 when the main settings file now holds the setup; otherwise the
  // dialog stays open (a box said why) and the main file is as it was.
  int Save();

 private:
  bool MakeWorkingCopy();
  void DropWorkingCopy();
  bool TakeTemplateDefaults();
  void UpgradeOldSections();
  void Localise();
  void ReadGateNames();
  void ReadProviders();
  void RefreshProviderChoice();
  bool SwitchProvider();
  void KeepShownWhenRefused();
  bool PageSavable() const;
  void SavePage();
  void LoadPage();
  bool MainFileUnchanged() const;
  bool HoldsProviderPassword(const std::vector<std::string>& lines) const;
  std::vector<std::string> WorkLines() const;
  int WriteWorkLines(const std::vector<std::string>& lines) const;
  std::string Read(const std::string& section, const std::string& key) const;
  int Write(const std::string& section, const std::string& key, const std::string& value) const;

  const core::GatewayState& state_;
  std::string mainFile_, workFile_, templateFile_;
  std::string mainAtOpening_;
  CountryValue country_;
  std::vector<std::string> supported_, installed_;
  int selected_ = -1;
  std::string shownProvider_;
};

}  // namespace qor::admin::setup
