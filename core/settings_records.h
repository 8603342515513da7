// The administrator's setting records: one in-memory record per section of
// the main settings file, filled once at start by LoadSettingRecords and kept
// as the working copy while the administrator runs. They live in the core
// because the core reads them too (the administrator address, the module
// directories, the time zone and pause window of the module settings files);
// nothing here depends on a window program.
//
// Value modes of a key line: as written (the text after the first "=",
// unchanged), normalised (NormaliseKey), ON sets, ON/else, OFF clears and
// integer. A repeated key overwrites the field each time, so the last line
// wins, except where a list is filled. Lists have fixed room; lines beyond
// it are dropped (and noted in Warnings), never written over a neighbour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/module_ini.h"

namespace qor::core {

class GatewayState;

inline constexpr std::size_t kNoExportEntries = 6;
inline constexpr std::size_t kMailbackDisplayEntries = 9;
inline constexpr std::size_t kListServDisplayEntries = 20;
inline constexpr int kMaxChannelRecords = 101;   // records 0..100
inline constexpr int kSpareChannelRecords = 10;
inline constexpr int kMciAccountEntries = 40;
inline constexpr std::size_t kShortField = 15;
inline constexpr std::size_t kMaxSettingValue = 255;

using NoExportArray = std::array<std::string, kNoExportEntries>;

struct AdminSettingsRec {
  std::string PW;            // at most 255, packed password
  std::string CopyAdmin;
  std::string QORAdmin;      // gateway address of the gateway administrator
  std::string Wrap;
  std::string MsgLimit;
  std::string WebLogin;
  std::string WebPW;
  std::uint8_t Hour = 0;
  bool AllowUserAdmin = false;
  bool AllowUserChanges = false;
  bool Scanning = false;
  std::string StatAdmin, StatDays, StatTime;
  std::string LogAdmin, LogDays, LogTime;
};

struct ControlSettingsRec {
  std::string SyncAdmin, SyncDays, SyncTime;
};

struct CcMailSettingsRec {
  std::string Dir, ccDir, Prg, Admin, PW;
  std::string PrimaryInternetName, SecondaryInternetName;
  std::string QOR, Int;
  std::string FirstName, LastName;
  NoExportArray NoExportList;
  bool DirSync = false;
  bool AE = false;
};

struct NotesSettingsRec {
  std::string MailBoxNew, Dir, Prg, QOR, MailBox, PW;
  std::string PrimaryInternetName, SecondaryInternetName;
  std::string FirstName, LastName;
  std::string OrgLevel;
  std::string SyncNames;
  NoExportArray NoExportList;
  bool FullName = false;
  bool Organization = false;
  bool DirSync = false;
  bool AE = false;
  std::int32_t Int = 0;
};

struct MsMailSettingsRec {
  std::string MailData, Dir, Admin, PW;
  std::string PrimaryInternetName, SecondaryInternetName;
  std::string FirstName, LastName;
  NoExportArray NoExportList;
  bool DirSync = false;
  bool AE = false;
  std::int32_t Int = 0;
};

struct ExchangeSettingsRec {
  std::string Dir, Container, SiteName, Int, AddrType;
  std::string PrimaryInternetName, SecondaryInternetName;
  std::string FirstName, LastName;
  NoExportArray NoExportList;
  bool DirSync = false;
  bool AE = false;
};

struct GroupWiseSettingsRec {
  std::string APIDir, Dir, DomainInAddress, ExtraQORAddress, Domain, APIName, Visibility;
  std::string PrimaryInternetName, SecondaryInternetName;
  std::string FirstName, LastName;
  NoExportArray NoExportList;
  bool DirSync = false;
  bool AE = false;
};

struct MhsSettingsRec {
  std::string Dir;
  std::string PrimaryInternetName, SecondaryInternetName;
  std::string FirstName, LastName;
  NoExportArray NoExportList;
  bool DirSync = false;
  bool AE = false;
};

struct UucpSettingsRec {
  std::string DelivFail, DefaultOCV, Systems, Init, Domain, Dir, NodeName;
  std::string UserID1, UserID2, PW1, PW2, Tel, Machine;
  std::string Modem, NameServer, MailServIP, Provider, ReDialTitle, DialUp, Sender, Port, Baud,
      TimeOut, ExtendedLog;
  std::string IPPort;
  bool Encrypt = false;
  bool Active = false;
  bool BounceMsg = false;
  bool PAP = false;
  std::string OfficeStart, OfficeEnd, OfficeInt, Int, ImmediateSend;   // at most 15
  std::string Weekend;                                                  // at most 15
};

struct ChannelSettingsRec {
  std::string ChannelName;
  std::string DefaultOCV;
  std::string NameServer, MailServIP, FingerHost, FingerCmd, ReDialTitle, DialUp, Domain, Dir,
      LocalIP, GateName, LocalHost;
  std::string FingerPort;
  std::string TimeOut, IPPort, SndIPPort, SrvIPPort;
  std::string DirSyncCnv;
  std::string DelivFail;
  std::string SenderThreads, ServerThreads, ExtendedLog;
  std::string DoReverseLookup;
  std::string AutoAdd;
  bool Encrypt = false;
  bool BounceMsg = false;
  bool Active = false;
  bool PAP = false;
  std::string OfficeStart, OfficeEnd, OfficeInt, FingerInt, ImmediateSend;   // at most 15
  std::string Weekend;                                                        // at most 15
};

struct MciAccountsRec {
  std::string PW, UserName, AccountType, AccountName, PrefUser;
};

struct MCIMailRec {
  std::string Dir, Tel, GateName;
  std::string ScriptFile;
  std::string Port, Baud, DataBits, StopBits, Parity;
  std::array<MciAccountsRec, kMciAccountEntries> Accounts;   // entry n at index n - 1
  std::string OfficeStart, OfficeEnd, OfficeInt, Int, ImmediateSend;   // at most 15
  std::string Weekend;                                                  // at most 15

  MciAccountsRec& Account(int n) { return Accounts[static_cast<std::size_t>(n - 1)]; }
  const MciAccountsRec& Account(int n) const { return Accounts[static_cast<std::size_t>(n - 1)]; }
};

struct MailbackSettingsRec {
  std::string Dir;
  std::array<std::string, kMailbackDisplayEntries> DisplayList;   // entry n at index n - 1
  std::string GateName;
  std::string Int;
};

struct ListServSettingsRec {
  std::string Dir;
  bool MemberCheck = false;
  std::string GateName;
  std::array<std::string, kListServDisplayEntries> DisplayList;   // entry n at index n - 1
};

struct PagehandSettingsRec {
  std::string ReDialTitle, DialUp;
  std::string Dir, GateName, MinInt, Size, TotSize, Delivery, DeliveryDir, WebThreads;
  bool PAP = false;
  bool Images = false;
  bool Onsite = false;
};

// Keys of [Administrator] that belong to the main window rather than to a
// record; the window applies them after the load. Unset: the key was absent.
struct AdministratorWindowKeys {
  bool FirstRun30Seen = false;            // FirstRun30=ON
  bool FirstRun31Off = false;             // FirstRun31=OFF
  std::optional<std::int32_t> SortUsers;  // normalised, integer
  std::optional<std::string> Header;      // normalised, parsed by the window
  bool DisplayUsersSeen = false;          // to be deleted from the file
  std::optional<bool> CheckAccessOn;      // value is not "OFF"
  std::optional<bool> ReadUsersOn;        // value is not "OFF" (the last line decides)
  std::optional<std::string> AdminXYWH;   // as written
  bool CheckAdminOff = false;             // CheckAdmin=OFF
};

class SettingRecords {
 public:
  // channelRecordCount: [SMTP] plus [NETWORK:...] sections plus the spare
  // records; the table holds records 0..channelRecordCount, at most 101.
  explicit SettingRecords(int channelRecordCount = kSpareChannelRecords);

  // Every record back to all zero, then the start defaults.
  void ApplyDefaults();
  // One pass over the settings lines (no line ends), in file order.
  void Fill(const std::vector<std::string>& lines);
  // An active UUCP channel without IPPort runs over a modem.
  void ApplyUucpModeDefault();

  AdminSettingsRec AdminSettings;
  ControlSettingsRec ControlSettings;
  std::string TimeZone;      // [XQTStartup] TZ, normalised, at most 20
  std::string PauseWindow;   // [XQTStartup] Pause, normalised, at most 20
  CcMailSettingsRec CcMailSettings;
  NotesSettingsRec NotesSettings;
  MsMailSettingsRec MsMailSettings;
  ExchangeSettingsRec ExchangeSettings;
  GroupWiseSettingsRec GroupWiseSettings;
  MhsSettingsRec MhsSettings;
  UucpSettingsRec UucpSettings;
  bool UucpModemMode = false;
  bool UucpIpMode = false;
  int ChannelRecordCount = 0;
  std::vector<ChannelSettingsRec> ChannelSettings;   // ChannelRecordCount + 1 records
  MCIMailRec MciMailSettings;
  int MciAccountCount = 0;
  MailbackSettingsRec MailbackSettings;
  ListServSettingsRec ListServSettings;
  PagehandSettingsRec PagehandSettings;
  AdministratorWindowKeys WindowKeys;
  bool MimeSeen = false;
  // Lines that could not be taken as written (a number that is none, a list
  // beyond its room); one text per line, for the caller's log.
  std::vector<std::string> Warnings;
};

// Fills records from a settings file: sizes the channel table from the
// file's [SMTP] and [NETWORK:...] headers, applies the defaults, reads every
// line and gives an active UUCP channel its modem mode. Returns 0 or the DOS
// code of the read (the records then hold their defaults).
int LoadSettingRecords(const GatewayState& state, SettingRecords& records, std::string_view fileName);

// Loads state.Records from a settings file (kDefaultIniFile: the main
// one), makes them the source of the time zone and pause window that module
// settings generation writes, and applies the [Administrator] keys that
// decide the core's switches: ReadUsers (UserCacheOn) and CheckAccess
// (CheckAccessOn).
int LoadSettingRecords(GatewayState& state, std::string_view fileName);

// The time zone and pause window that module settings generation writes,
// read from a set of records (which must outlive this object).
class RecordsStartupSource : public ModuleStartupSource {
 public:
  explicit RecordsStartupSource(const SettingRecords& records) : records_(records) {}
  std::string TimeZone() const override { return records_.TimeZone; }
  std::string PauseWindow() const override { return records_.PauseWindow; }

 private:
  const SettingRecords& records_;
};

}  // namespace qor::core
