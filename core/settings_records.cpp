/*
 * Turns the lines of a settings file into typed records. LoadSettingRecords reads the file, sizes
 * the channel table from its section headers, resets the records to their defaults and passes the
 * lines to Fill. Fill remembers the current section and hands each key line, in raw and normalised
 * form, to that section's fill function. Values that don't fit are noted in Warnings while loading
 * goes on. The UUCP mode is settled last, because it depends on keys that may stand in either
 * order.
 */
#include "core/settings_records.h"

#include <algorithm>

#include "core/check_file.h"
#include "core/gateway_state.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::core {

namespace {

// Text of n characters or fewer comes back whole.
std::string Cut(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, std::min(text.size(), n)));
}

// Surrounding blanks and control characters off, as the normalisation sees
// them.
using platform::text::TrimControlsAndSpaces;

// Lines under kNone are ignored, which covers unknown sections and anything before the first
// header. kMime is only noted as seen; its keys are ignored as well.
enum class Section {
  kNone, kAdministrator, kXqtStartup, kControl, kWwwService, kCcMail, kNotes, kMsMail,
  kExchange, kGroupWise, kMhs, kUucp, kChannel, kMciMail, kMciAccount, kMailback, kListServ,
  kPagehand, kMime,
};

// Expects the normalised name without brackets. Whole names are tried before the two prefixes, and
// both SMTP and NETWORK: sections lead to kChannel, since they fill the same kind of record.
Section SectionOf(std::string_view name) {
  static const std::pair<std::string_view, Section> kNames[] = {
      {"ADMINISTRATOR", Section::kAdministrator}, {"XQTSTARTUP", Section::kXqtStartup},
      {"CONTROL", Section::kControl},             {"WWWSERVICE", Section::kWwwService},
      {"CCMAIL", Section::kCcMail},               {"NOTES", Section::kNotes},
      {"MSMAIL", Section::kMsMail},               {"EXCHANGE", Section::kExchange},
      {"GROUPWISE", Section::kGroupWise},         {"MHS", Section::kMhs},
      {"UUCP", Section::kUucp},                   {"SMTP", Section::kChannel},
      {"MCIMAIL", Section::kMciMail},             {"ZUMA", Section::kMailback},
      {"LISTSERV", Section::kListServ},           {"API:PAGEHAND", Section::kPagehand},
      {"MIME", Section::kMime},
  };
  for (const auto& [n, s] : kNames)
    if (name == n) return s;
  if (name.starts_with("NETWORK:")) return Section::kChannel;
  if (name.starts_with("MCI:")) return Section::kMciAccount;
  return Section::kNone;
}

// One key line, with the value in its forms and the modes that take it.
struct KeyLine {
  // Empty when the line has no equals sign, so that it matches none of the key names.
  std::string key;        // normalised
  std::string raw;        // as written, at most 255
  std::string norm;       // raw through NormaliseKey
  std::string section;    // as written between the brackets, for warnings
  // Borrowed from the SettingRecords being filled.
  std::vector<std::string>* warnings;

  bool Is(std::string_view k) const { return key == k; }
  // Only ON has an effect; with another value the flag keeps its default or what an earlier line
  // set.
  void OnSets(bool& flag) const {
    if (norm == "ON") flag = true;
  }
  // Here the last line decides: ON sets the flag, and everything else, an empty value included,
  // clears it.
  void OnElse(bool& flag) const { flag = norm == "ON"; }
  // The counterpart of OnSets for flags that start true: only OFF has an effect.
  void OffClears(bool& flag) const {
    if (norm == "OFF") flag = false;
  }
  // A number that is none falls back to the default and is noted.
  void Integer(std::int32_t& field, std::int32_t def) const {
    // Blanks around the number are allowed, so " 15 " gives 15; the warning still quotes the value
    // as written.
    std::string_view text = TrimControlsAndSpaces(raw);
    if (IsInteger(text)) {
      field = static_cast<std::int32_t>(std::stol(std::string(text)));
    } else {
      field = def;
      warnings->push_back("[" + section + "] " + key + ": \"" + raw +
                          "\" is not a number; " + std::to_string(def) + " used");
    }
  }
  // The cut applies to the raw value, so leading blanks count towards the length.
  void Short(std::string& field) const { field = Cut(raw, kShortField); }
};

// The keys every LAN module record shares. Returns true when the key was one.
template <typename Rec>
bool FillLanCommon(Rec& rec, const KeyLine& k, int& repeat) {
  // repeat is the caller's count of NoExport lines in the current section. It is passed by
  // reference because it has to last from one line to the next.
  if (k.Is("PRIMARYINTERNETNAME")) rec.PrimaryInternetName = k.raw;
  else if (k.Is("SECONDARYINTERNETNAME")) rec.SecondaryInternetName = k.raw;
  else if (k.Is("FIRSTNAME")) rec.FirstName = k.raw;
  else if (k.Is("LASTNAME")) rec.LastName = k.raw;
  else if (k.Is("NOEXPORT")) {
    // The list has a fixed size. Lines past its end are dropped with a warning each, and the
    // entries already stored stay as they are.
    if (static_cast<std::size_t>(repeat) < rec.NoExportList.size()) {
      rec.NoExportList[static_cast<std::size_t>(repeat)] = k.norm;
    } else {
      k.warnings->push_back("[" + k.section + "] NoExport: more than " +
                            std::to_string(rec.NoExportList.size()) + " lines; \"" + k.raw +
                            "\" dropped");
    }
    // Counted for dropped lines too, so repeat can run past the list size; the test above guards
    // the index.
    ++repeat;
  } else if (k.Is("DIRSYNC")) k.OffClears(rec.DirSync);
  else if (k.Is("AE")) k.OnElse(rec.AE);
  else return false;
  return true;
}

// Fills two records: the settings proper in AdminSettings, and WindowKeys, which mostly keeps
// whether a key was given and which way it was set.
void FillAdministrator(SettingRecords& r, const KeyLine& k) {
  AdminSettingsRec& a = r.AdminSettings;
  AdministratorWindowKeys& w = r.WindowKeys;
  if (k.Is("PW")) {
    // An empty password line keeps the value already there.
    if (!k.norm.empty()) a.PW = Cut(k.raw, kMaxSettingValue);
  } else if (k.Is("HOUR")) {
    // Compared as written, so only exactly "12" changes the default of 24; a blank after the
    // equals sign is enough to miss it.
    if (k.raw == "12") a.Hour = 12;
  } else if (k.Is("SCANNING")) {
    // Everything but OFF means on, an empty value included.
    a.Scanning = k.norm != "OFF";
  } else if (k.Is("FIRSTRUN30")) {
    if (k.norm == "ON") w.FirstRun30Seen = true;
  } else if (k.Is("FIRSTRUN31")) {
    if (k.norm == "OFF") w.FirstRun31Off = true;
  } else if (k.Is("SORTUSERS")) {
    // Unlike KeyLine::Integer, a value that is no number leaves the field alone instead of setting
    // a default.
    if (IsInteger(k.norm)) {
      w.SortUsers = static_cast<std::int32_t>(std::stol(k.norm));
    } else {
      k.warnings->push_back("[" + k.section + "] SortUsers: \"" + k.raw + "\" is not a number");
    }
  } else if (k.Is("HEADER")) {
    w.Header = k.norm;
  } else if (k.Is("DISPLAYUSERS")) {
    // The presence of the key is what counts; its value is not looked at.
    w.DisplayUsersSeen = true;
  } else if (k.Is("CHECKACCESS")) {
    // Assigned only when the key is present, which lets LoadSettingRecords tell a missing key from
    // one set to OFF.
    w.CheckAccessOn = k.norm != "OFF";
  } else if (k.Is("READUSERS")) {
    w.ReadUsersOn = k.norm != "OFF";
  } else if (k.Is("ADMINXYWH")) {
    w.AdminXYWH = k.raw;
  } else if (k.Is("CHECKADMIN")) {
    if (k.norm == "OFF") w.CheckAdminOff = true;
  }
}

void FillXqtStartup(SettingRecords& r, const KeyLine& k) {
  AdminSettingsRec& a = r.AdminSettings;
  if (k.Is("COPYADMIN")) {
    // An empty value doesn't overwrite the name already held; CopyAdmin and QORAdmin share this
    // rule.
    if (!k.norm.empty()) a.CopyAdmin = k.raw;
  } else if (k.Is("QORADMIN")) {
    if (!k.norm.empty()) a.QORAdmin = k.raw;
  } else if (k.Is("WRAP")) {
    a.Wrap = k.norm;
  } else if (k.Is("TZ")) {
    // The time zone and the pause window are kept as text of at most 20 characters and aren't
    // parsed here.
    r.TimeZone = Cut(k.norm, 20);
  } else if (k.Is("PAUSE")) {
    r.PauseWindow = Cut(k.norm, 20);
  }
}

// One section feeds two records: the SYNC keys go to ControlSettings, the others to AdminSettings.
void FillControl(SettingRecords& r, const KeyLine& k) {
  AdminSettingsRec& a = r.AdminSettings;
  ControlSettingsRec& c = r.ControlSettings;
  if (k.Is("MSGLIMIT")) a.MsgLimit = k.norm;
  else if (k.Is("STATADMIN")) a.StatAdmin = k.raw;
  else if (k.Is("STATDAYS")) a.StatDays = k.raw;
  else if (k.Is("STATTIME")) a.StatTime = k.raw;
  else if (k.Is("LOGADMIN")) a.LogAdmin = k.raw;
  else if (k.Is("LOGDAYS")) a.LogDays = k.raw;
  else if (k.Is("LOGTIME")) a.LogTime = k.raw;
  else if (k.Is("SYNCADMIN")) c.SyncAdmin = k.raw;
  else if (k.Is("SYNCDAYS")) c.SyncDays = k.raw;
  else if (k.Is("SYNCTIME")) c.SyncTime = k.raw;
}

// The two permissions react to opposite values: AllowUserAdmin is only ever set here, by ON, and
// AllowUserChanges, true by default, is only ever cleared, by OFF.
void FillWwwService(SettingRecords& r, const KeyLine& k) {
  AdminSettingsRec& a = r.AdminSettings;
  if (k.Is("LOGIN")) a.WebLogin = k.raw;
  else if (k.Is("PW")) a.WebPW = k.raw;
  else if (k.Is("ALLOWUSERADMIN")) k.OnSets(a.AllowUserAdmin);
  else if (k.Is("ALLOWUSERCHANGES")) k.OffClears(a.AllowUserChanges);
}

void FillCcMail(CcMailSettingsRec& c, const KeyLine& k, int& repeat) {
  // The shared keys come first; true means the line is used up. The other LAN modules below start
  // in the same way.
  if (FillLanCommon(c, k, repeat)) return;
  if (k.Is("DIR")) c.Dir = k.raw;
  else if (k.Is("CCDIR")) c.ccDir = k.raw;
  else if (k.Is("PRG")) c.Prg = k.raw;
  else if (k.Is("ADMIN")) c.Admin = k.raw;
  else if (k.Is("PW")) c.PW = k.raw;
  else if (k.Is("QOR")) c.QOR = k.raw;
  else if (k.Is("INT")) c.Int = k.raw;
}

// Int is a number here and falls back to 0 with a warning, while the Int of the cc:Mail record is
// kept as text.
void FillNotes(NotesSettingsRec& n, const KeyLine& k, int& repeat) {
  if (FillLanCommon(n, k, repeat)) return;
  if (k.Is("MAILBOXNEW")) n.MailBoxNew = k.raw;
  else if (k.Is("DIR")) n.Dir = k.raw;
  else if (k.Is("PRG")) n.Prg = k.raw;
  else if (k.Is("QOR")) n.QOR = k.raw;
  else if (k.Is("MAILBOX")) n.MailBox = k.raw;
  else if (k.Is("PW")) n.PW = k.raw;
  else if (k.Is("ORGLEVEL")) n.OrgLevel = k.norm;
  else if (k.Is("SYNCNAMES")) n.SyncNames = k.raw;
  else if (k.Is("FULLNAME")) k.OnSets(n.FullName);
  else if (k.Is("ORGANIZATION")) k.OnSets(n.Organization);
  else if (k.Is("INT")) k.Integer(n.Int, 0);
}

void FillMsMail(MsMailSettingsRec& m, const KeyLine& k, int& repeat) {
  if (FillLanCommon(m, k, repeat)) return;
  if (k.Is("MAILDATA")) m.MailData = k.raw;
  else if (k.Is("DIR")) m.Dir = k.raw;
  else if (k.Is("ADMIN")) m.Admin = k.raw;
  else if (k.Is("PW")) m.PW = k.raw;
  else if (k.Is("INT")) k.Integer(m.Int, 0);
}

void FillExchange(ExchangeSettingsRec& e, const KeyLine& k, int& repeat) {
  if (FillLanCommon(e, k, repeat)) return;
  if (k.Is("DIR")) e.Dir = k.raw;
  else if (k.Is("CONTAINER")) e.Container = k.raw;
  else if (k.Is("SITENAME")) e.SiteName = k.raw;
  else if (k.Is("INT")) e.Int = k.raw;
  else if (k.Is("ADDRTYPE")) e.AddrType = k.norm;
}

// The two address options and Visibility are stored normalised so that they can be compared
// directly; directories and names keep their spelling.
void FillGroupWise(GroupWiseSettingsRec& g, const KeyLine& k, int& repeat) {
  if (FillLanCommon(g, k, repeat)) return;
  if (k.Is("APIDIR")) g.APIDir = k.raw;
  else if (k.Is("DIR")) g.Dir = k.raw;
  else if (k.Is("DOMAININADDRESS")) g.DomainInAddress = k.norm;
  else if (k.Is("EXTRAQORADDRESS")) g.ExtraQORAddress = k.norm;
  else if (k.Is("DOMAIN")) g.Domain = k.raw;
  else if (k.Is("APINAME")) g.APIName = k.raw;
  else if (k.Is("VISIBILITY")) g.Visibility = k.norm;
}

void FillMhs(MhsSettingsRec& m, const KeyLine& k, int& repeat) {
  if (FillLanCommon(m, k, repeat)) return;
  if (k.Is("DIR")) m.Dir = k.raw;
}

// Takes the whole SettingRecords because the IP and modem mode flags lie outside the UUCP record.
// Plain text keys are looked up in tables that pair a key with a member pointer; keys with a rule
// of their own follow after the tables.
void FillUucp(SettingRecords& r, const KeyLine& k) {
  UucpSettingsRec& u = r.UucpSettings;
  struct Text {
    std::string_view key;
    std::string UucpSettingsRec::*field;
  };
  static const Text kWritten[] = {
      {"SYSTEMS", &UucpSettingsRec::Systems},       {"INIT", &UucpSettingsRec::Init},
      {"DOMAIN", &UucpSettingsRec::Domain},         {"DIR", &UucpSettingsRec::Dir},
      {"NODENAME", &UucpSettingsRec::NodeName},     {"USERID1", &UucpSettingsRec::UserID1},
      {"USERID2", &UucpSettingsRec::UserID2},       {"PW1", &UucpSettingsRec::PW1},
      {"PW2", &UucpSettingsRec::PW2},               {"TEL", &UucpSettingsRec::Tel},
      {"MACHINE", &UucpSettingsRec::Machine},       {"MODEM", &UucpSettingsRec::Modem},
      {"NAMESERVER", &UucpSettingsRec::NameServer}, {"MAILSERVIP", &UucpSettingsRec::MailServIP},
      {"PROVIDER", &UucpSettingsRec::Provider},     {"REDIALTITLE", &UucpSettingsRec::ReDialTitle},
      {"DIALUP", &UucpSettingsRec::DialUp},         {"SENDER", &UucpSettingsRec::Sender},
      {"PORT", &UucpSettingsRec::Port},             {"BAUD", &UucpSettingsRec::Baud},
      {"TIMEOUT", &UucpSettingsRec::TimeOut},       {"EXTENDEDLOG", &UucpSettingsRec::ExtendedLog},
  };
  // These values go through KeyLine::Short and are cut to kShortField.
  static const Text kShort[] = {
      {"OFFICESTART", &UucpSettingsRec::OfficeStart}, {"OFFICEEND", &UucpSettingsRec::OfficeEnd},
      {"OFFICEINT", &UucpSettingsRec::OfficeInt},     {"INT", &UucpSettingsRec::Int},
      {"IMMEDIATESEND", &UucpSettingsRec::ImmediateSend}, {"WEEKEND", &UucpSettingsRec::Weekend},
  };
  for (const Text& t : kWritten)
    if (k.Is(t.key)) { u.*t.field = k.raw; return; }
  for (const Text& t : kShort)
    if (k.Is(t.key)) { k.Short(u.*t.field); return; }
  if (k.Is("DELIVFAIL")) u.DelivFail = k.norm;
  else if (k.Is("DEFAULTOCV")) u.DefaultOCV = k.norm;
  else if (k.Is("IPPORT")) {
    // The key alone selects IP mode, even with an empty value. That also keeps
    // ApplyUucpModeDefault from choosing the modem.
    u.IPPort = k.raw;
    r.UucpIpMode = true;
    r.UucpModemMode = false;
  } else if (k.Is("ENCRYPT")) k.OnElse(u.Encrypt);
  else if (k.Is("ACTIVE")) k.OnSets(u.Active);
  else if (k.Is("BOUNCEMSG")) k.OnSets(u.BounceMsg);
  else if (k.Is("PAP")) k.OnElse(u.PAP);
}

// Works like FillUucp, with a third table for normalised values. Active differs: a later line
// other than ON switches a channel off again, whereas in the UUCP record an ON stays.
void FillChannel(ChannelSettingsRec& c, const KeyLine& k) {
  struct Text {
    std::string_view key;
    std::string ChannelSettingsRec::*field;
  };
  using C = ChannelSettingsRec;
  static const Text kWritten[] = {
      {"NAMESERVER", &C::NameServer},   {"MAILSERVIP", &C::MailServIP},
      {"FINGERHOST", &C::FingerHost},   {"FINGERCMD", &C::FingerCmd},
      {"REDIALTITLE", &C::ReDialTitle}, {"DIALUP", &C::DialUp},
      {"DOMAIN", &C::Domain},           {"DIR", &C::Dir},
      {"LOCALIP", &C::LocalIP},         {"GATENAME", &C::GateName},
      {"LOCALHOST", &C::LocalHost},     {"FINGERPORT", &C::FingerPort},
      {"TIMEOUT", &C::TimeOut},         {"IPPORT", &C::IPPort},
      {"SNDIPPORT", &C::SndIPPort},     {"SRVIPPORT", &C::SrvIPPort},
      {"SENDERTHREADS", &C::SenderThreads}, {"SERVERTHREADS", &C::ServerThreads},
      {"EXTENDEDLOG", &C::ExtendedLog},
  };
  // DoReverseLookup already has a value when its line arrives, because Fill presets it at the
  // section header; this overrides it.
  static const Text kNormalised[] = {
      {"DEFAULTOCV", &C::DefaultOCV},           {"DIRSYNCCNV", &C::DirSyncCnv},
      {"DELIVFAIL", &C::DelivFail},             {"DOREVERSELOOKUP", &C::DoReverseLookup},
      {"AUTOADD", &C::AutoAdd},
  };
  static const Text kShort[] = {
      {"OFFICESTART", &C::OfficeStart}, {"OFFICEEND", &C::OfficeEnd},
      {"OFFICEINT", &C::OfficeInt},     {"FINGERINT", &C::FingerInt},
      {"IMMEDIATESEND", &C::ImmediateSend}, {"WEEKEND", &C::Weekend},
  };
  for (const Text& t : kWritten)
    if (k.Is(t.key)) { c.*t.field = k.raw; return; }
  for (const Text& t : kNormalised)
    if (k.Is(t.key)) { c.*t.field = k.norm; return; }
  for (const Text& t : kShort)
    if (k.Is(t.key)) { k.Short(c.*t.field); return; }
  if (k.Is("ENCRYPT")) k.OnElse(c.Encrypt);
  else if (k.Is("BOUNCEMSG")) k.OnSets(c.BounceMsg);
  else if (k.Is("ACTIVE")) k.OnElse(c.Active);
  else if (k.Is("PAP")) k.OnElse(c.PAP);
}

// The line settings, such as Baud and Parity, stay text as written; nothing checks here that they
// are usable.
void FillMciMail(MCIMailRec& m, const KeyLine& k) {
  struct Text {
    std::string_view key;
    std::string MCIMailRec::*field;
  };
  static const Text kWritten[] = {
      {"DIR", &MCIMailRec::Dir},           {"TEL", &MCIMailRec::Tel},
      {"GATENAME", &MCIMailRec::GateName}, {"PORT", &MCIMailRec::Port},
      {"BAUD", &MCIMailRec::Baud},         {"DATABITS", &MCIMailRec::DataBits},
      {"STOPBITS", &MCIMailRec::StopBits}, {"PARITY", &MCIMailRec::Parity},
  };
  static const Text kShort[] = {
      {"OFFICESTART", &MCIMailRec::OfficeStart}, {"OFFICEEND", &MCIMailRec::OfficeEnd},
      {"OFFICEINT", &MCIMailRec::OfficeInt},     {"INT", &MCIMailRec::Int},
      {"IMMEDIATESEND", &MCIMailRec::ImmediateSend}, {"WEEKEND", &MCIMailRec::Weekend},
  };
  for (const Text& t : kWritten)
    if (k.Is(t.key)) { m.*t.field = k.raw; return; }
  for (const Text& t : kShort)
    if (k.Is(t.key)) { k.Short(m.*t.field); return; }
  if (k.Is("SCRIPTFILE")) m.ScriptFile = k.norm;
}

void FillMciAccount(MciAccountsRec& a, const KeyLine& k, std::string_view normSection) {
  // The name comes from the section header, not from a key, and is set again for each line under
  // it: "MCI:SALES" gives "SALES". It is the normalised spelling, cut to 10 characters.
  a.AccountName = Cut(normSection.substr(normSection.find(':') + 1), 10);
  if (k.Is("PW")) a.PW = k.raw;
  else if (k.Is("USERNAME")) a.UserName = k.raw;
  else if (k.Is("ACCOUNTTYPE")) a.AccountType = k.raw;
  else if (k.Is("PREFUSER")) a.PrefUser = k.raw;
}

void FillMailback(MailbackSettingsRec& m, const KeyLine& k, int& repeat) {
  if (k.Is("DIR")) m.Dir = k.raw;
  else if (k.Is("DISPLAY")) {
    // The tenth and later lines all land on the last entry.
    std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(repeat), m.DisplayList.size() - 1);
    // Extra lines replace one another in the last entry without a warning, so the last one in the
    // section wins.
    m.DisplayList[i] = k.raw;
    ++repeat;
  } else if (k.Is("GATENAME")) m.GateName = k.raw;
  else if (k.Is("INT")) m.Int = k.norm;
}

// displayCount runs over the whole file, so a second LISTSERV section continues the list where the
// first one stopped instead of overwriting it.
void FillListServ(ListServSettingsRec& l, const KeyLine& k, int& displayCount) {
  if (k.Is("DIR")) l.Dir = k.raw;
  else if (k.Is("MEMBERCHECK")) k.OnSets(l.MemberCheck);
  else if (k.Is("GATENAME")) l.GateName = k.raw;
  else if (k.Is("DISPLAY")) {
    if (static_cast<std::size_t>(displayCount) < l.DisplayList.size()) {
      l.DisplayList[static_cast<std::size_t>(displayCount)] = k.raw;
    } else {
      k.warnings->push_back("[" + k.section + "] Display: more than " +
                            std::to_string(l.DisplayList.size()) + " lists; \"" + k.raw +
                            "\" dropped");
    }
    ++displayCount;
  }
}

// Images and Onsite answer to NO and YES, not to ON and OFF: "Images=OFF" leaves the images on.
void FillPagehand(PagehandSettingsRec& p, const KeyLine& k) {
  if (k.Is("DIR")) p.Dir = k.raw;
  else if (k.Is("DIALUP")) p.DialUp = k.raw;
  else if (k.Is("REDIALTITLE")) p.ReDialTitle = k.raw;
  else if (k.Is("PAP")) k.OnElse(p.PAP);
  else if (k.Is("GATENAME")) p.GateName = k.raw;
  else if (k.Is("MININT")) p.MinInt = k.norm;
  else if (k.Is("SIZE")) p.Size = k.norm;
  else if (k.Is("TOTSIZE")) p.TotSize = k.norm;
  else if (k.Is("DELIVERY")) p.Delivery = k.norm;
  else if (k.Is("DELIVERYDIR")) p.DeliveryDir = k.raw;
  else if (k.Is("WEBTHREADS")) p.WebThreads = k.norm;
  else if (k.Is("IMAGES")) {
    if (k.norm == "NO") p.Images = false;
  } else if (k.Is("ONSITE")) {
    if (k.norm == "YES") p.Onsite = true;
  }
}

}  // namespace

// Entry 0 is reserved for SMTP, so the table has one entry more than ChannelRecordCount, and the
// clamp keeps the total within kMaxChannelRecords. The table is sized from the clamped member,
// which therefore has to be declared before it.
SettingRecords::SettingRecords(int channelRecordCount)
    : ChannelRecordCount(std::clamp(channelRecordCount, 0, kMaxChannelRecords - 1)),
      ChannelSettings(static_cast<std::size_t>(ChannelRecordCount) + 1) {
  AdminSettings.Wrap = "ON";
  AdminSettings.MsgLimit = "PERIOD";
  AdminSettings.Hour = 24;
  AdminSettings.AllowUserChanges = true;
  AdminSettings.Scanning = true;
  TimeZone = "+0000";
  CcMailSettings.DirSync = true;
  NotesSettings.OrgLevel = "3";
  NotesSettings.DirSync = true;
  MsMailSettings.MailData = "M:\\MAILDATA";
  MsMailSettings.DirSync = true;
  ExchangeSettings.DirSync = true;
  GroupWiseSettings.DirSync = true;
  MhsSettings.DirSync = true;
  UucpSettings.DelivFail = "ON";
  UucpSettings.Weekend = "17";
  // Only the SMTP entry gets these defaults; the NETWORK entries start with what
  // ChannelSettingsRec itself provides.
  ChannelSettingsRec& smtp = ChannelSettings[0];
  smtp.FingerPort = "79";
  smtp.DelivFail = "ON";
  smtp.Weekend = "17";
  MciMailSettings.Weekend = "17";
  PagehandSettings.GateName = "PAGEHAND {*}";
  PagehandSettings.MinInt = "30";
  PagehandSettings.TotSize = "1000";
  PagehandSettings.WebThreads = "4";
  PagehandSettings.Images = true;
}

// Replaces the whole object, so warnings, counts and mode flags go back to their start as well;
// only the size of the channel table is carried over.
void SettingRecords::ApplyDefaults() { *this = SettingRecords(ChannelRecordCount); }

// Expects freshly reset records. Warnings and MciAccountCount carry on from their present values,
// while the channel count starts again at 1, so a second call would overwrite the NETWORK entries
// from the first one on.
void SettingRecords::Fill(const std::vector<std::string>& lines) {
  Section current = Section::kNone;
  std::string section;      // normalised, between the brackets
  std::string rawSection;   // as written
  int repeat = 0;           // per-section count of list lines
  int listServDisplays = 0; // counts over the whole file
  // Entry 0 belongs to SMTP, so the NETWORK sections are numbered from 1.
  int nextChannel = 1;
  ChannelSettingsRec* channel = nullptr;
  MciAccountsRec* mciAccount = nullptr;

  for (const std::string& line : lines) {
    std::string norm = NormalisedKey(line);
    if (IsSectionHeader(norm)) {
      // Takes off the brackets, "[SMTP]" to "SMTP"; the size test keeps a lone bracket from making
      // the length wrap around.
      section = norm.size() >= 2 ? norm.substr(1, norm.size() - 2) : std::string();
      // Cut from the original line, so that warnings and channel names show the spelling of the
      // file.
      std::string_view trimmed = TrimControlsAndSpaces(line);
      rawSection = trimmed.size() >= 2 ? std::string(trimmed.substr(1, trimmed.size() - 2))
                                       : std::string();
      // List lines are numbered afresh under each header, so a section that appears twice writes
      // over its first NoExport entries.
      repeat = 0;
      current = SectionOf(section);
      // Cleared before the room is tested: if the new section is skipped, its keys must not reach
      // the record of the section before.
      channel = nullptr;
      mciAccount = nullptr;
      if (current == Section::kMciAccount) {
        // Each account its own entry: one past the room is skipped, never
        // mixed into the last entry in use.
        if (MciAccountCount < kMciAccountEntries) {
          // The count is raised first, so the new account is addressed by the number of accounts
          // including itself.
          mciAccount = &MciMailSettings.Account(++MciAccountCount);
        } else {
          Warnings.push_back("[" + rawSection + "]: more MCI Mail account sections than the record holds (" +
                             std::to_string(kMciAccountEntries) + "); section skipped");
        }
      } else if (current == Section::kMime) {
        MimeSeen = true;
      } else if (current == Section::kChannel) {
        // A repeated SMTP header returns to the same entry and adds to it, but its reverse lookup
        // setting is cleared each time.
        if (section == "SMTP") {
          channel = &ChannelSettings[0];
          channel->ChannelName = "SMTP";
          channel->DoReverseLookup.clear();
        } else if (nextChannel <= ChannelRecordCount) {
          // Each NETWORK header takes the next entry, even if its name was used before. With a
          // ChannelRecordCount of 3 the entries are 1 to 3, and a fourth such section is skipped.
          channel = &ChannelSettings[static_cast<std::size_t>(nextChannel++)];
          std::size_t colon = rawSection.find(':');
          // "[Network:Branch]" gives "Branch", taken from the header as written.
          channel->ChannelName = colon == std::string::npos ? std::string()
                                                            : rawSection.substr(colon + 1);
          channel->DoReverseLookup = "OFF";
        } else {
          Warnings.push_back("[" + rawSection + "]: more channel sections than the table holds (" +
                             std::to_string(kMaxChannelRecords) + "); section skipped");
        }
      }
      continue;
    }

    KeyLine k;
    std::size_t eq = norm.find('=');
    if (eq != std::string::npos) k.key = norm.substr(0, eq);
    std::size_t rawEq = line.find('=');
    // Only the first equals sign separates: "Init=A=B" has the value "A=B". Without one the whole
    // line becomes the value, but the empty key keeps it from being stored.
    k.raw = Cut(rawEq == std::string::npos ? std::string_view(line)
                                           : std::string_view(line).substr(rawEq + 1),
                kMaxSettingValue);
    // Normalised after the cut, so both forms stem from the same characters.
    k.norm = NormalisedKey(k.raw);
    k.section = rawSection;
    k.warnings = &Warnings;

    switch (current) {
      case Section::kAdministrator: FillAdministrator(*this, k); break;
      case Section::kXqtStartup: FillXqtStartup(*this, k); break;
      case Section::kControl: FillControl(*this, k); break;
      case Section::kWwwService: FillWwwService(*this, k); break;
      case Section::kCcMail: FillCcMail(CcMailSettings, k, repeat); break;
      case Section::kNotes: FillNotes(NotesSettings, k, repeat); break;
      case Section::kMsMail: FillMsMail(MsMailSettings, k, repeat); break;
      case Section::kExchange: FillExchange(ExchangeSettings, k, repeat); break;
      case Section::kGroupWise: FillGroupWise(GroupWiseSettings, k, repeat); break;
      case Section::kMhs: FillMhs(MhsSettings, k, repeat); break;
      case Section::kUucp: FillUucp(*this, k); break;
      case Section::kChannel:
        // Null for a section past the room in the table; its keys are passed over, and the one
        // warning at the header is enough.
        if (channel != nullptr) FillChannel(*channel, k);
        break;
      case Section::kMciMail: FillMciMail(MciMailSettings, k); break;
      case Section::kMciAccount:
        if (mciAccount != nullptr) FillMciAccount(*mciAccount, k, section);
        break;
      case Section::kMailback: FillMailback(MailbackSettings, k, repeat); break;
      // Gets the count for the whole file instead of repeat.
      case Section::kListServ: FillListServ(ListServSettings, k, listServDisplays); break;
      case Section::kPagehand: FillPagehand(PagehandSettings, k); break;
      case Section::kMime:
      case Section::kNone: break;
    }
  }
}

// An active UUCP record without an IPPort line means modem mode. This has to wait until all lines
// are read, because IPPort may come after Active.
void SettingRecords::ApplyUucpModeDefault() {
  if (UucpSettings.Active && !UucpModemMode && !UucpIpMode) UucpModemMode = true;
}

int LoadSettingRecords(const GatewayState& state, SettingRecords& records, std::string_view fileName) {
  // Only the default name goes through IniPath; other names are resolved with Path.
  const bool main = fileName == kDefaultIniFile;
  const std::string name = main ? state.IniPath() : state.Path(fileName);
  // One open test, with its box, and one read for the counts and the fill.
  const std::string shown = main && state.GatewayDir.empty() ? state.IniFileName : main ? name : std::string(fileName);
  std::string text;
  // ReadFile runs only if this test succeeds, and whichever fails first supplies the returned
  // code.
  int rc = CheckFile(state, shown, true, false);
  if (rc == 0) rc = platform::fs::ReadFile(name, &text);
  const std::vector<std::string> lines = rc == 0 ? SplitSettingsLines(text) : std::vector<std::string>();
  // Counted before filling because the table is sized once, in the constructor. One SMTP and two
  // NETWORK sections give 3 plus kSpareChannelRecords, which the constructor then clamps.
  records = SettingRecords(CountSectionLines(lines, "SMTP") + CountSectionLines(lines, "NETWORK:*") +
                           kSpareChannelRecords);
  // Comes after the reset on purpose: when the file can't be read, the caller holds clean defaults
  // and not the values of an earlier load.
  if (rc != 0) return rc;
  records.Fill(lines);
  records.ApplyUucpModeDefault();
  return 0;
}

// Loads into the state's own records and carries two window keys over to the running flags.
int LoadSettingRecords(GatewayState& state, std::string_view fileName) {
  SettingRecords& records = state.Records;
  int rc = LoadSettingRecords(state, records, fileName);
  // Set even after a failed load; the records then supply their defaults.
  state.ModuleStartup = &state.RecordsSource;
  // A flag is touched only if its key was in the file; otherwise the state keeps its present
  // value.
  if (records.WindowKeys.ReadUsersOn) state.UserCacheOn = *records.WindowKeys.ReadUsersOn;
  if (records.WindowKeys.CheckAccessOn) state.CheckAccessOn = *records.WindowKeys.CheckAccessOn;
  return rc;
}

}  // namespace qor::core
