// The core's own copy of the gateway-wide settings, read from the main
// settings file without regard to sections (the last line that sets a key
// wins), the whole-file settings text the router searches, the Internet gate
// name, and the two byte conversion tables every text in or out of the core
// goes through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/fs.h"

namespace qor::core {

class GatewayState;

// byte b of a text becomes table[b]. Stored as files of exactly 256 bytes:
// .ICV for text coming into the gateway, .OCV for text going out.
using ConversionTable = std::array<std::uint8_t, 256>;
inline constexpr std::size_t kConversionTableSize = 256;
ConversionTable IdentityTable();

// The program's tables (InputTable, OutputTable), the settings text
// (SettingsText) and the gateway directory every file of the core is named
// from live in its GatewayState.

// SettingsText holds every line of the settings file in file order, each
// followed by "\r", the whole ended by "[". A line with "=" is kept as its
// normalised key part up to and including the first "=" followed by the
// value as written; any other line wholly normalised.

struct GatewaySettings {
  bool Mf = false;                  // MF=ADV
  bool CcAddrFull = false;          // CCADDR=FULL
  std::string TimeZone = "+0100";   // TZ, 5
  std::string UucpEnvelope = "ATTACH";
  std::string SmtpEnvelope = "ATTACH";
  std::string QorRemind = "ON";
  std::string Wrap = "ON";
  std::string MailServer = "localhost";  // MAILSERV, 64
  bool QorPc = false;
  bool MemoryInt = false;           // in-memory index of PRIV.INT
  bool MemoryQor = false;           // in-memory index of PRIV.QOR
  // MAXMSG in bytes (the KB value times 1024, in 64 bits).
  std::int64_t MaxMessageBytes = 32 * 1024;
  std::string DcdCheck = "ON";
  std::int32_t HoldTime = 1000;
  bool AutoAlias = false;
  bool UnconvertedMessage = false;  // UNCNVMSG
  bool AutoSort = true;
  bool DirRelayOn = false;
  std::string PgpCommand = "PGP.BAT";
  std::string DefaultOutputConversion = "MIME";  // DEFAULTOCV
  std::string Bit7Conversion = "PC";             // BIT7CNV
  bool InLimit = false;
  std::int32_t CcIeWrap = 78;
  std::string SmtpReply = "SMTP:";
  std::string UucpDefaultHost;
  std::string MhsReply = "MHS:";    // MHSREPLY and MCIREPLY
  bool DomainInAddress = true;
  std::int32_t Immediate = 1;
  bool FileNameOverwrite = false;   // FILENAMEOW; kept from run to run
  bool MultiProcessing = false;     // MULTIPROC
  bool MessageLimit = false;        // MSGLIMIT=MSG...
  char NameDelimiter = '.';
  std::string GatewayAdminAddress;  // QORADMIN; kept from run to run
  std::string CopyAdmin;            // COPYADMIN
  std::string PrimaryInternetNameRule = "QOR";
  std::string SecondaryInternetNameRule;
  bool ColonDelimiter = true;
  bool SoftSpace = false;
  bool DateCheck = true;
  std::string VirusCommand;
  std::string ExtendedLog;
  std::uint16_t PauseStart = 0;     // HHMM
  std::uint16_t PauseEnd = 0;
};

// How long a locked settings file is waited for, and the pause between tries.
inline constexpr long long kSettingsWaitMs = 10000;
inline constexpr long long kSettingsPollMs = 1000;

// Opens QOR3.INI of directory, else QOR.INI, for reading with writers denied.
// 0 when open, 2 when neither exists, 3 when the directory does not; while
// the file is refused it waits a second, lets one interface message run and
// tries again, and gives up with 5 after kSettingsWaitMs.
int OpenSettingsFile(platform::fs::File& file, std::string_view directory);

// Loads both tables (IoError on failure), resets the settings to their
// defaults and reads the settings file of CoreGatewayDir, rebuilding
// SettingsText. Without a readable settings file the defaults stay and
// SettingsText is empty.
// kKeep: a missing table file leaves that table as it was.
enum class MissingTables { kError, kKeep };
void ReadGatewaySettings(GatewayState& state, MissingTables missing = MissingTables::kError);

// Applies one settings line (already mapped) to settings. MAXMSG is left in
// KB: ReadGatewaySettings multiplies once the whole file is read.
void ApplyGatewaySettingLine(std::string_view line, GatewaySettings& settings);
// The SettingsText form of one line (without the "\r").
std::string SettingsTextLine(std::string_view line);

// The table applied to every byte; the Map...Chars forms take a text of at
// most 255 bytes as the core's short texts are.
std::string MapChars(const ConversionTable& table, std::string_view text);
void MapInputChars(const GatewayState& state, std::string_view source, std::string& result);
void MapOutputChars(const GatewayState& state, std::string_view source, std::string& result);

// The gate name of the first [UUCP] or [SMTP] section with a GATENAME= line
// that is not switched off; "INTERNET" when none (or no settings file). Also
// sets InternetDomain.
void ReadInternetGateName(GatewayState& state, std::string& gateName);

// The lines of a settings file's text as the core reads them: split at line
// ends, each cut to 255 characters.
std::vector<std::string> CoreTextLines(std::string_view text);

}  // namespace qor::core
