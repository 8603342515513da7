/*
 * Writes, routes and removes messages held as a .MSG text, a .STA count of open recipients and
 * line numbers in .IDX files. SendAdminNotice and SendReply claim a fresh name, write the text and
 * close it before they hand the name to SubmitMessage or RouteMessage. ProcessMessage settles the
 * final header first and files its recipients afterwards, because an index entry is a line number
 * in that header. ProcessMessage and RouteMessage hold the .STA exclusively while they change the
 * count. QueueMessageRecipients is a separate path that finds directories through the ini routines
 * and leaves the .STA alone.
 */
#include "core/message_queue.h"

#include "core/address_resolution.h"
#include "core/check_file.h"
#include "core/gateway_settings.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/process_time.h"
#include "core/session_log.h"
#include "core/settings_text.h"
#include "core/user_record.h"
#include "platform/clock/clock.h"
#include "platform/text/text.h"

namespace qor::core {

namespace fs = platform::fs;

namespace {

// The longest line JoinLines writes, line end not counted. The same number bounds the addresses
// handed to the lookup and alias routines.
constexpr std::size_t kLineMax = 255;
// Between two attempts at a name the clock moves on to the next hundredth.
constexpr long long kNamePauseMs = 10;

// Text from index on, or empty when the string is too short, where substr could throw. With index
// 4 it skips a code and its blank: "101 JOE" gives "JOE", a bare "101" gives "".
std::string From(std::string_view s, std::size_t index) {
  return index >= s.size() ? std::string() : std::string(s.substr(index));
}

std::string WithDot(std::string_view name) {
  std::string n(name);
  if (n.find('.') == std::string::npos) n += '.';
  return n;
}

// Strips every trailing dot, so that "QORABCDE." and "QORABCDE" lead to the same file once an
// extension is added.
std::string Bare(std::string_view name) {
  std::string n(name);
  while (!n.empty() && n.back() == '.') n.pop_back();
  return n;
}

// The line code counts towards the limit: a "900 " line keeps 251 characters of text and loses the
// rest.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out.append(line.substr(0, kLineMax));
    out += "\r\n";
  }
  return out;
}

// Denies writers while it reads. A message just claimed can be read only after WriteClaimed has
// closed it, since its handle denies all sharing.
std::vector<std::string> ReadMessageLines(const std::string& path) {
  fs::File file;
  ThrowIfIoError(fs::Open(path, fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &file),
                 "Open " + path);
  std::string text;
  ThrowIfIoError(file.ReadAll(&text), "Read " + path);
  file.Close();
  return CoreTextLines(text);
}

// Seeks first because callers reuse one handle for several reads and writes of the same four
// bytes.
MessageStatus ReadStatus(fs::File& file, const std::string& path) {
  std::uint8_t bytes[4] = {};
  std::size_t done = 0;
  ThrowIfIoError(file.Seek(0), "Seek " + path);
  ThrowIfIoError(file.Read(bytes, sizeof bytes, &done), "Read " + path);
  // A file shorter than four bytes reads without an error code, so the short count is turned into
  // one here.
  if (done != sizeof bytes) ThrowIfIoError(fs::kDiskError, "Read " + path);
  return DecodeMessageStatus(bytes);
}

void WriteStatus(fs::File& file, const MessageStatus& status, const std::string& path) {
  auto bytes = EncodeMessageStatus(status);
  ThrowIfIoError(file.Seek(0), "Seek " + path);
  ThrowIfIoError(file.Write(bytes.data(), bytes.size()), "Write " + path);
}

// The count is unsigned: taking one from 0 would give 65535, and the message would then never
// count as finished.
void DropOne(MessageStatus& status) {
  if (status.pending > 0) --status.pending;
}

// Appends one line number to an index file, opened exclusively so that no
// other writer's word is overwritten; a missing file is created, an existing
// one is never truncated. A DOS code.
int AppendIndexWord(const std::string& path, std::uint16_t lineNumber) {
  fs::File file;
  int code = fs::Open(path, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenAlways, &file);
  if (code != 0) return code;
  std::uint8_t word[2];
  // The cast keeps the bit pattern, so line numbers above 32767 are stored unchanged as unsigned
  // words.
  record_bytes::SetInt16(word, 0, static_cast<std::int16_t>(lineNumber));
  code = file.SeekEnd();
  if (code == 0) code = file.Write(word, sizeof word);
  int closed = file.Close();
  // The file is closed on failure too, and the earlier error wins over one from the close.
  return code != 0 ? code : closed;
}

// A new message name, claimed by creating its .MSG exclusively (kept open
// for the writer) and then its .STA with the given words; a name with
// either file present or locked is passed over.
struct ClaimedMessage {
  std::string name;   // with its "."
  fs::File msg;
};

// The status words are on disk before the message text is. Until WriteClaimed closes the .MSG, its
// exclusive handle keeps others from reading a half-written message.
ClaimedMessage ClaimMessage(const GatewayState& state, const MessageStatus& status) {
  int last = fs::kFileExists;
  // Names come from the clock, so another attempt needs a later time. 200 attempts have 199 pauses
  // of 10 ms between them, about two seconds before giving up.
  for (int attempt = 0; attempt < kMessageNameAttempts; ++attempt) {
    if (attempt > 0) platform::clock::Sleep(kNamePauseMs);
    ClaimedMessage claim;
    claim.name = MakeMessageName() + ".";
    const std::string msgPath = GatewayMessageFile(state, claim.name);
    last = fs::Open(msgPath, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kCreateNew, &claim.msg);
    // Both codes mean that the name is taken and the next one is worth trying. Any other code,
    // such as one for a missing directory, would repeat for each name and is thrown at once.
    if (last == fs::kFileExists || last == fs::kAccessDenied) continue;
    ThrowIfIoError(last, "Create " + msgPath);
    const std::string staPath = MessageStatusFile(state, claim.name);
    fs::File sta;
    last = fs::Open(staPath, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kCreateNew, &sta);
    if (last != 0) {
      // Someone else's status file: leave it and the name alone.
      claim.msg.Close();
      fs::Remove(msgPath);
      if (last == fs::kFileExists || last == fs::kAccessDenied) continue;
      ThrowIfIoError(last, "Create " + staPath);
    }
    auto bytes = EncodeMessageStatus(status);
    ThrowIfIoError(sta.Write(bytes.data(), bytes.size()), "Write " + staPath);
    ThrowIfIoError(sta.Close(), "Close " + staPath);
    return claim;
  }
  // Reached only when every attempt found its name taken, so last is nonzero here and the call
  // throws.
  ThrowIfIoError(last, "No free message name in " + MessageFilePath(state, "", ""));
  return {};
}

// A free attachment name in GATES\FILES, claimed by creating it empty.
std::string ClaimAttachmentName(const GatewayState& state) {
  int last = fs::kFileExists;
  for (int attempt = 0; attempt < kMessageNameAttempts; ++attempt) {
    if (attempt > 0) platform::clock::Sleep(kNamePauseMs);
    std::string name = MakeMessageName() + ".ATT";
    fs::File file;
    last = fs::Open(MessageFilePath(state, name, ""), fs::Access::kWrite, fs::Share::kDenyAll,
                    fs::Disposition::kCreateNew, &file);
    // The empty file stays behind and reserves the name until WriteTranslationFiles copies the
    // text over it.
    if (last == 0) return name;
    if (last != fs::kFileExists && last != fs::kAccessDenied) break;
  }
  ThrowIfIoError(last, "No free attachment name");
  return {};
}

// The body argument: the lines of a file it names, or its own parts
// between carriage returns.
std::vector<std::string> BodyLines(const GatewayState& state, std::string_view body, bool& fromFile) {
  fromFile = false;
  fs::File file;
  // A file wins over text: if body happens to name a file that opens, its lines are used. If the
  // open or the read fails, body itself is taken as the text.
  if (!body.empty() &&
      fs::Open(state.Path(body), fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &file) == 0) {
    std::string text;
    if (file.ReadAll(&text) == 0) {
      fromFile = true;
      return CoreTextLines(text);
    }
  }
  // Splitting keeps empty parts. "A\rB" gives two lines, "A\r" gives "A" and an empty line, and an
  // empty body gives one empty line.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto cr = body.find('\r', start);
    parts.emplace_back(body.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start));
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
  return parts;
}

// Closing is part of the job: the routing that follows opens the .MSG again and would be shut out
// by the exclusive handle.
void WriteClaimed(const GatewayState& state, ClaimedMessage& claim, const std::vector<std::string>& lines) {
  const std::string path = GatewayMessageFile(state, claim.name);
  ThrowIfIoError(claim.msg.Write(JoinLines(lines)), "Write " + path);
  ThrowIfIoError(claim.msg.Close(), "Close " + path);
}

// An attachment line must name a plain file of GATES\FILES.
bool PlainFileName(const std::string& name) {
  // Header text decides what gets deleted, so a name that could lead out of the directory must not
  // pass. "QORABCDE.ATT" passes; "..\\X", "C:X" and "A\\B" do not, and neither does "A..B".
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  return name.find_first_of("\\/:") == std::string::npos;
}

// Deletes the 802 files of a header, then the .MSG and the .STA. A file
// already gone is fine; a name outside GATES\FILES is refused and logged.
void RemoveMessage(GatewayState& state, std::string_view name, const std::vector<std::string>& header) {
  // Attachments go first. If one cannot be deleted, the exception leaves the .MSG in place, which
  // still names it.
  for (const std::string& line : header) {
    if (!line.starts_with("802")) continue;
    std::string file = From(line, 4);
    platform::text::TrimTrailingBlanksInPlace(file);
    if (!PlainFileName(file)) {
      WriteLogLine(state, "Attachment name refused: " + file);
      continue;
    }
    const std::string path = MessageFilePath(state, file, "");
    int code = fs::Remove(path);
    if (code != 0 && code != fs::kFileNotFound) ThrowIfIoError(code, "Delete " + path);
  }
  for (const std::string& path : {GatewayMessageFile(state, name), MessageStatusFile(state, name)}) {
    // MarkForTranslator may have made the .STA read-only, which would block the deletion. The
    // result is ignored because the file may be gone already; Remove reports what matters.
    fs::SetReadOnly(path, false);
    int code = fs::Remove(path);
    if (code != 0 && code != fs::kFileNotFound) ThrowIfIoError(code, "Delete " + path);
  }
}

// Whether the translator may be used for an address: by the Internet
// address in its braces, else by its gateway address.
// A lookup that fails (a user file held too long, a broken record) counts
// as the translator being off: it must not stop the routing of the message.
bool TranslatorAllowed(GatewayState& state, const std::string& address) try {
  UserRecord user;
  std::int16_t result;
  auto open = address.find('{');
  if (open != std::string::npos) {
    auto close = address.find('}', open + 1);
    // For "JOE {J1}" the braces are at 4 and 7, so two characters from 5 on are taken: "J1".
    // Without a closing brace the rest of the address is used.
    std::string internet = address.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    std::int32_t position = 0;
    std::string gateway;
    result = FindUserByInternetAddress(state, internet, kLineMax, user, "", position, gateway, kLineMax);
  } else {
    std::string gateway = address, internet;
    result = FindUserByGatewayAddress(state, gateway, kLineMax, user, internet, kLineMax);
  }
  return result == 0 && user.TranslatorActive() != 0;
} catch (const IoError& e) {
  WriteLogLine(state, std::string("Translator lookup failed: ") + e.what());
  return false;
}

// Compares exactly, in capitals, so the caller has to pass text that is already normalised.
bool IsLanguage(std::string_view code) {
  for (std::string_view lang : {"ENG", "GER", "FRE", "SPA", "POR", "ITA"})
    if (code == lang) return true;
  return false;
}


}  // namespace

void MakeMessageName(std::string& name, std::size_t maxLength) {
  // A day has 8640000 hundredths of a second and five letters give 11881376 values, so the number
  // always fits. Names repeat from day to day, which is why claiming a name relies on exclusive
  // creation.
  std::int32_t value = MillisecondsOfDay() / 10;
  char letters[5];
  // Filled from the right, least significant letter first. One second after midnight the value is
  // 100, that is 3 * 26 + 22, which gives "QORAAADW".
  for (int i = 4; i >= 0; --i) {
    letters[i] = static_cast<char>('A' + value % 26);
    value /= 26;
  }
  name = "QOR" + std::string(letters, 5);
  if (name.size() > maxLength) name.resize(maxLength);
}

std::string MakeMessageName() {
  std::string name;
  MakeMessageName(name, 8);
  return name;
}

// An empty line and a short one such as "9" also sort before "900" and count as header. "900 text"
// is longer than "900", so it does not.
bool IsHeaderLine(std::string_view line) { return line < std::string_view("900"); }

bool IsRecipientLine(std::string_view line) { return line.size() >= 3 && line[0] == '2' && line[2] == '1'; }

// Stops at the first body line, so the header is a prefix of lines and its size is the index where
// the body starts. A later line that looks like "201 X" stays body text.
std::vector<std::string> MessageHeader(const std::vector<std::string>& lines) {
  std::vector<std::string> header;
  for (const std::string& line : lines) {
    if (!IsHeaderLine(line)) break;
    header.push_back(line);
  }
  return header;
}

std::string MessageFilePath(const GatewayState& state, std::string_view name, std::string_view extension) {
  // Without an extension the name is used as it stands, as for attachments that carry their own
  // ".ATT".
  std::string file = extension.empty() ? std::string(name) : Bare(name) + "." + std::string(extension);
  return state.Path("GATES\\FILES\\" + file);
}

std::string GatewayMessageFile(const GatewayState& state, std::string_view name) {
  return MessageFilePath(state, name, "MSG");
}
std::string MessageStatusFile(const GatewayState& state, std::string_view name) {
  return MessageFilePath(state, name, "STA");
}

std::array<std::uint8_t, 4> EncodeMessageStatus(const MessageStatus& status) {
  std::array<std::uint8_t, 4> bytes{};
  record_bytes::SetInt16(bytes.data(), 0, static_cast<std::int16_t>(status.word0));
  record_bytes::SetInt16(bytes.data(), 2, static_cast<std::int16_t>(status.pending));
  return bytes;
}

// The cast back to unsigned undoes the one in EncodeMessageStatus: a count of 65535 is read as -1
// and becomes 65535 again.
MessageStatus DecodeMessageStatus(const std::uint8_t* bytes) {
  MessageStatus status;
  status.word0 = static_cast<std::uint16_t>(record_bytes::GetInt16(bytes, 0));
  status.pending = static_cast<std::uint16_t>(record_bytes::GetInt16(bytes, 2));
  return status;
}

std::string QueueIndexFile(std::string_view moduleDirectory, std::string_view name) {
  return fs::Join(moduleDirectory, Bare(name) + ".IDX");
}

// Creates the directory only after a failed append, which spares the usual case a call. The result
// of MakeDirectory is not needed, since the second append reports whether it helped.
int AppendQueueIndex(std::string_view moduleDirectory, std::string_view name, std::uint16_t lineNumber) {
  const std::string path = QueueIndexFile(moduleDirectory, name);
  int code = AppendIndexWord(path, lineNumber);
  if (code != 0) {
    fs::MakeDirectory(moduleDirectory);
    code = AppendIndexWord(path, lineNumber);
  }
  return code;
}

std::optional<std::string> RouteDirectory(const GatewayState& state, std::string_view recipientLine) {
  std::string key = NormalisedKey(recipientLine);
  CutAtInvalidAddressChar(key, kLineMax);
  auto at = key.find('@');
  // Recipients without an at sign and sections with an empty gate name both become "NONE", which
  // is how they find each other.
  const std::string postOffice = at == std::string::npos ? std::string("NONE") : key.substr(at + 1);

  // A line of nothing but the bracket ends the search as the end of the text does.
  constexpr std::string_view kSearchEnd = "[";
  // One pass that stops where the answer is known: this runs for every
  // recipient of every message.
  const std::string_view text(state.SettingsText);
  std::string dir;
  bool matched = false;
  for (std::size_t start = 0; start < text.size();) {
    auto cr = text.find('\r', start);
    if (cr == std::string_view::npos) cr = text.size();
    const std::string line = NormalisedKey(text.substr(start, cr - start));
    start = cr + 1;
    if (matched) {
      // The section's DIR= may follow its gate name; it ends at an empty
      // line, and never reaches into the next section.
      if (line.empty() || IsSectionHeader(line)) break;
      if (line.starts_with("DIR=")) {
        dir = line.substr(4);
        break;
      }
    } else if (line == kSearchEnd) {
      break;
    } else if (IsSectionHeader(line)) {
      // Forgets the directory of the section before, so that a gate name is never paired with
      // another section's DIR=.
      dir.clear();
    } else if (line.starts_with("DIR=")) {
      dir = line.substr(4);
    } else if (line.starts_with("GATENAME=")) {
      std::string gate = line.substr(9);
      CutAtBrace(gate, kLineMax);
      if (gate.empty()) gate = "NONE";
      if (gate == postOffice) {
        // With DIR= above the gate name the answer is complete and the scan stops. Otherwise
        // matched switches the loop to looking for DIR= in the rest of this section only.
        matched = true;
        if (!dir.empty()) break;
      }
    }
  }
  // The first section with the post office decides. If it has no directory, later sections of the
  // same name are not tried.
  if (!matched || dir.empty()) return std::nullopt;
  return dir;
}

std::string SendAdminNotice(GatewayState& state, std::string_view recipient, std::string_view subject, std::string_view body) {
  bool fromFile = false;
  std::vector<std::string> bodyLines = BodyLines(state, body, fromFile);
  // One recipient line follows, so one delivery is pending.
  ClaimedMessage claim = ClaimMessage(state, {0, 1});
  std::vector<std::string> lines = {"101 " + state.Settings.GatewayAdminAddress, "201 " + std::string(recipient),
                                    "301 " + std::string(subject)};
  if (fromFile) {
    lines.push_back("900 The following text was generated automatically by QOR Gateway Release 3");
    lines.push_back("900 =======================================================================");
  }
  for (const std::string& line : bodyLines) lines.push_back("900 " + line);
  WriteClaimed(state, claim, lines);
  // Runs after the text is written and closed, because ProcessMessage opens both files again. The
  // name is returned even if processing has already removed the message.
  SubmitMessage(state, claim.name);
  return claim.name;
}

std::string SendReply(GatewayState& state, std::string_view recipient, std::string_view subject, std::string_view body) {
  std::string to(recipient);
  ResolveAlias(state, to, kLineMax);
  std::string admin = state.Settings.GatewayAdminAddress;
  ResolveAlias(state, admin, kLineMax);
  bool fromFile = false;
  std::vector<std::string> bodyLines = BodyLines(state, body, fromFile);
  // Two deliveries are pending: the 201 line and the 241 copy both count as recipient lines.
  ClaimedMessage claim = ClaimMessage(state, {0, 2});
  std::vector<std::string> lines = {"101 " + admin, "201 " + to, "241 " + admin, "301 " + std::string(subject)};
  for (std::size_t i = fromFile ? 1 : 0; i < bodyLines.size(); ++i) lines.push_back("900 " + bodyLines[i]);
  WriteClaimed(state, claim, lines);
  // Goes through RouteMessage, not ProcessMessage. A reply that has no route is therefore dropped
  // without a further delivery failure, so replies cannot set off more replies.
  RouteMessage(state, claim.name);
  return claim.name;
}

void SubmitMessage(GatewayState& state, std::string_view name) {
  // With AutoSort off the message stays in GATES\FILES as written, with no index entries made
  // here.
  if (!state.Settings.AutoSort) return;
  const std::string dotted = WithDot(name);
  ProcessMessage(state, dotted);
}

// Unlike ProcessMessage it leaves the header unchanged and sends no failure reply. A .STA that
// cannot be opened, be it missing or held by someone else, ends the call quietly.
void RouteMessage(GatewayState& state, std::string_view name) {
  const std::string staPath = MessageStatusFile(state, name);
  fs::File sta;
  if (fs::Open(staPath, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &sta) != 0)
    return;
  MessageStatus status = ReadStatus(sta, staPath);
  const std::vector<std::string> header = MessageHeader(ReadMessageLines(GatewayMessageFile(state, name)));
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (!IsRecipientLine(header[i])) continue;
    std::optional<std::string> dir = RouteDirectory(state, header[i]);
    if (!dir) {
      DropOne(status);
      // Written at once, so the count on disk is right even if a later recipient's index file
      // fails and throws.
      WriteStatus(sta, status, staPath);
      continue;
    }
    // Lines are numbered from 1 over the whole header: a recipient in third place is filed as 3.
    int code = AppendQueueIndex(state.Path(*dir), name, static_cast<std::uint16_t>(i + 1));
    if (code != 0) {
      WriteLogLine(state, kIndexErrorLine);
      ThrowIfIoError(code, std::string(kIndexErrorLine) + " " + QueueIndexFile(*dir, name));
    }
  }
  status = ReadStatus(sta, staPath);
  sta.Close();
  // The .STA has to be closed before this, as an exclusively opened file could not be deleted. The
  // count is 0 when no recipient found a route.
  if (status.pending == 0) RemoveMessage(state, name, header);
}

namespace {

// What a message's header says.
struct HeaderFacts {
  std::string sender, subject, firstRecipient;
  std::string pair;                   // the languages a translation asks for
  bool translation = false;
  std::size_t subjectLine = 0;        // the subject line that asks for it
};

HeaderFacts ReadHeaderFacts(const std::vector<std::string>& header) {
  HeaderFacts f;
  // One past the last line means that no subject asks for a translation.
  f.subjectLine = header.size();
  bool haveFirst = false;
  for (std::size_t k = 0; k < header.size(); ++k) {
    const std::string& line = header[k];
    if (line.starts_with("301")) {
      f.subject = From(line, 4);
      const std::string norm = NormalisedKey(line);
      const auto colon = norm.find(':');
      // Works on the normalised line, where the language follows the code directly. In
      // "301ENGGER:HELLO" the colon is at 9, so the pair is the six characters from 3 on,
      // "ENGGER". Only the first language is checked against the list.
      if (colon != std::string::npos && colon > 3 && IsLanguage(norm.substr(3, 3))) {
        f.translation = true;
        f.pair = norm.substr(3, colon - 3);
        // The subject is cut from the original line instead, which keeps its spelling as the
        // sender wrote it.
        const auto subjectColon = f.subject.find(':');
        f.subject = subjectColon == std::string::npos ? std::string() : f.subject.substr(subjectColon + 1);
        f.subjectLine = k;
      }
    } else if (line.starts_with("101")) {
      f.sender = From(line, 4);
    } else if (IsRecipientLine(line) && !haveFirst) {
      // The flag, not an empty string, marks the first recipient as found, so a first line without
      // an address is not replaced by a later one.
      f.firstRecipient = From(line, 4);
      haveFirst = true;
    }
  }
  return f;
}

// The header as it is to be (line numbers in the queues count in it): the
// copy to the administrator first, a translated subject without its
// language pair and without the body line that moves to a file of its own.
std::vector<std::string> ProcessedHeader(GatewayState& state, const std::vector<std::string>& header,
                                         const HeaderFacts& facts, MessageStatus& status) {
  const std::string& copyAdmin = state.Settings.CopyAdmin;
  std::vector<std::string> newHeader;
  if (!copyAdmin.empty()) {
    newHeader.push_back("241 " + copyAdmin);
    // The added 241 line is a recipient as well and must be counted. At 65535 the count stays put,
    // since wrapping to 0 would make the message look delivered.
    if (status.pending < 0xFFFF) ++status.pending;
  }
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (facts.translation && k == facts.subjectLine) {
      newHeader.push_back("301 " + facts.subject);
    } else if (facts.translation && k > facts.subjectLine && header[k].starts_with("803")) {
      continue;
    } else {
      newHeader.push_back(header[k]);
    }
  }
  return newHeader;
}

// Each recipient into its queue; the addresses without a route, each after a
// CR.
std::string QueueRecipients(GatewayState& state, std::string_view name, const std::vector<std::string>& header,
                            MessageStatus& status) {
  std::string failures;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (!IsRecipientLine(header[i])) continue;
    std::optional<std::string> dir = RouteDirectory(state, header[i]);
    if (!dir) {
      // A recipient nobody can serve must not keep the message open. The address goes into the
      // failure text instead.
      DropOne(status);
      failures += "\r" + From(header[i], 4);
      continue;
    }
    // A failed index file is only logged and the others are still served. The recipient stays in
    // the pending count, so the message is not removed.
    if (AppendQueueIndex(state.Path(*dir), name, static_cast<std::uint16_t>(i + 1)) != 0)
      WriteLogLine(state, kIndexErrorLine);
  }
  return failures;
}

// The body of a message to translate goes to a .BDY file and, as the
// original, to an attachment of its own.
void WriteTranslationFiles(GatewayState& state, std::string_view name, std::vector<std::string>& newHeader,
                           const std::vector<std::string>& body) {
  const std::string attachment = ClaimAttachmentName(state);
  // These lines are added at the end, after the recipients were filed, so the line numbers already
  // in the index files stay valid.
  newHeader.push_back("801 ORIGINAL.TXT");
  newHeader.push_back("802 " + attachment);
  newHeader.push_back("803 " + Bare(name) + ".BDY");
  std::string bdy;
  for (const std::string& line : body) {
    // Drops the "900 " in front of each line: "900 Hello" becomes "Hello", converted by
    // OutputTable.
    bdy += MapChars(state.OutputTable, From(line, 4));
    bdy += "\r\n";
  }
  const std::string bdyPath = MessageFilePath(state, name, "BDY");
  ThrowIfIoError(fs::WriteFileAtomic(bdyPath, bdy), "Write " + bdyPath);
  // The .MSG now holds the header alone; its 803 line tells where the body went.
  ThrowIfIoError(fs::WriteFileAtomic(GatewayMessageFile(state, name), JoinLines(newHeader)),
                 "Write " + GatewayMessageFile(state, name));
  CopyFileOrHalt(state, bdyPath, MessageFilePath(state, attachment, ""));
}

// A message waiting for the translator: its status read-only and a marker
// file named by the language pair.
void MarkForTranslator(GatewayState& state, std::string_view name, const std::string& staPath,
                       const std::string& pair) {
  ThrowIfIoError(fs::SetReadOnly(staPath, true), "Read-only " + staPath);
  fs::File marker;
  // ReadHeaderFacts accepts a pair only if it starts with a known language, so the extension is
  // one of six: "ENGGER" for QORABCDE gives QORABCDE.ENG.
  const std::string markerPath = MessageFilePath(state, name, pair.substr(0, 3));
  ThrowIfIoError(fs::Open(markerPath, fs::Access::kWrite, fs::Share::kDenyNone, fs::Disposition::kCreateAlways,
                          &marker),
                 "Create " + markerPath);
  marker.Close();
}

// Nobody to send the delivery failure to: the message stays where it is and
// the log says why, rather than vanishing without a trace.
void LogKeptWithoutRoute(GatewayState& state, std::string_view name, const std::string& failures) {
  // Starts at 1 to skip the leading CR. For "\rA\rB" the ranges are 1 to 2 and 3 to 4, giving "A"
  // and "B". The test is <= so that an empty last address still gets its line.
  for (std::size_t start = 1; start <= failures.size();) {
    std::size_t end = failures.find('\r', start);
    if (end == std::string::npos) end = failures.size();
    WriteLogLine(state, "No route found to local post office: " + failures.substr(start, end - start));
    start = end + 1;
  }
  WriteLogLine(state, "Message kept without route or sender: " + fs::BaseName(GatewayMessageFile(state, name)));
}

}  // namespace

void ProcessMessage(GatewayState& state, std::string_view name) {
  const std::string staPath = MessageStatusFile(state, name);
  fs::File sta;
  // Held exclusively until the queues, the count and the .MSG agree, so that nobody else changes
  // the count in between. Failing to get it throws, where RouteMessage would just return.
  ThrowIfIoError(fs::Open(staPath, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &sta),
                 "Open " + staPath);
  MessageStatus status = ReadStatus(sta, staPath);
  const std::vector<std::string> lines = ReadMessageLines(GatewayMessageFile(state, name));
  const std::vector<std::string> header = MessageHeader(lines);
  const std::vector<std::string> body(lines.begin() + static_cast<std::ptrdiff_t>(header.size()), lines.end());

  HeaderFacts facts = ReadHeaderFacts(header);
  // A translation needs the translator switched on for the sender or, failing
  // that, for the first recipient.
  std::string refusal;
  if (facts.translation && !TranslatorAllowed(state, facts.sender) && !TranslatorAllowed(state, facts.firstRecipient)) {
    // Becomes the subject of the reply. The message itself goes on as an ordinary one, so its
    // subject is put back to the full text, language pair included.
    refusal = "You are not allowed to use " + facts.pair + " when sending to " + facts.firstRecipient;
    facts.translation = false;
    if (facts.subjectLine < header.size()) facts.subject = From(header[facts.subjectLine], 4);
  }

  std::vector<std::string> newHeader = ProcessedHeader(state, header, facts, status);
  const std::string failures = QueueRecipients(state, name, newHeader, status);
  WriteStatus(sta, status, staPath);

  if (facts.translation) {
    WriteTranslationFiles(state, name, newHeader, body);
  } else if (!state.Settings.CopyAdmin.empty()) {
    // Needed only when the copy line was added. Without it and without a translation the new
    // header equals the old one and the file can stay as it is.
    std::vector<std::string> whole = newHeader;
    whole.insert(whole.end(), body.begin(), body.end());
    ThrowIfIoError(fs::WriteFileAtomic(GatewayMessageFile(state, name), JoinLines(whole)),
                   "Write " + GatewayMessageFile(state, name));
  }

  // Has to come before the steps below, which delete the .STA or make it read-only.
  sta.Close();
  if (status.pending > 0) {
    if (facts.translation) MarkForTranslator(state, name, staPath, facts.pair);
  } else if (facts.sender.empty() && !failures.empty()) {
    LogKeptWithoutRoute(state, name, failures);
  } else {
    RemoveMessage(state, name, newHeader);
  }

  // Replies go to the sender; a message without one has nobody to tell.
  if (facts.sender.empty()) return;
  // Replies come last, when the message's own files are closed. Each is a new message with a name
  // of its own.
  if (!refusal.empty())
    SendReply(state, facts.sender, refusal, "The message went through in its original language\r");
  if (!failures.empty())
    SendReply(state, facts.sender, "Delivery Failure: " + facts.subject,
              "No route found to local post office:" + failures);
}

std::string QueueRecipientDirectory(const GatewayState& state, std::string_view line) {
  auto at = line.find('@');
  std::string postOffice(at == std::string_view::npos ? line : line.substr(at + 1));
  // The cuts come before the trimming because they can expose a blank: "MAIN {J}" becomes "MAIN "
  // and then "MAIN". If the character is absent, the whole text is kept.
  postOffice = postOffice.substr(0, postOffice.find('{'));
  postOffice = postOffice.substr(0, postOffice.find('('));
  platform::text::TrimTrailingBlanksInPlace(postOffice);
  OemToAnsiText(postOffice);
  const std::string section = FindSectionByGateName(state, postOffice);
  if (section.empty()) return {};
  // "Dir = C:\QOR\SMTP": the blanks around the "=" are no part of the path.
  return std::string(platform::text::TrimBlanks(IniReadValue(state, section, "Dir", kDefaultIniFile)));
}

bool QueueMessageRecipients(GatewayState& state, std::string_view name) {
  const std::string path = state.GatesPath("FILES\\" + Bare(name) + ".MSG");
  if (CheckFile(state, path, false, false) != 0) return false;
  const std::vector<std::string> lines = ReadMessageLines(path);
  bool any = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The body starts here, and lines in it that look like recipients must not be filed.
    if (line.starts_with("900 ")) break;
    if (!IsRecipientLine(line)) continue;
    // Set before the directory is looked up, so the result tells that recipients exist, not that
    // they were filed.
    any = true;
    const std::string dir = QueueRecipientDirectory(state, line);
    if (dir.empty()) continue;
    const std::string index = QueueIndexFile(state.Path(dir), name);
    // Appends directly, without the step in AppendQueueIndex that creates a missing directory. A
    // failure throws, and entries made for earlier recipients remain.
    ThrowIfIoError(AppendIndexWord(index, static_cast<std::uint16_t>(i + 1)), "Append to " + index);
  }
  return any;
}

}  // namespace qor::core
