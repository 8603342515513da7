// Envelope and data pairs: the files through which the Internet transports
// hand mail to the gateway engine and take mail from it. An envelope (.RCP,
// or .Rnn after splitting) names the sender and recipients; the data file
// (.DAT) with the same base name holds the message text.
//
// Every line we write ends in CR LF; every reader here also takes a lone LF
// or a lone CR as a line end. File names are compared case-blind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/fs.h"

namespace qor::transports {

inline constexpr std::string_view kCrLf = "\r\n";

// ---- reading lines ---------------------------------------------------------

// Splits text into lines at CR LF, a lone LF or a lone CR; the line ends are
// not kept. A final line without an end is a line; an empty text has none.
std::vector<std::string> SplitPairLines(std::string_view text);

// Reads lines from an open file through a buffer. CR LF, LF and CR each end a
// line (a CR at the end of one buffer and an LF at the start of the next are
// one line end). Line ends are not kept.
class PairLineReader {
 public:
  // maxLine: a longer line is cut to maxLine bytes and the rest of it up to
  // its end is skipped; WasCut() then tells so.
  explicit PairLineReader(platform::fs::File& file, std::size_t maxLine = 1 << 20);

  // True with the next line in *line; false at the end of the file or on a
  // read error (Error() is then its DOS code).
  bool Next(std::string* line);
  bool WasCut() const { return cut_; }
  int Error() const { return error_; }

 private:
  bool Fill();

  platform::fs::File& file_;
  std::size_t maxLine_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool skipLf_ = false;   // last line ended in CR: a following LF belongs to it
  bool cut_ = false;
  int error_ = 0;
};

// Appends line and CR LF to *out.
void AppendPairLine(std::string* out, std::string_view line);

// ---- ConnectLine -------------------------------------------------------------

// "Connect:" and one or more host entries, each after one blank. The reader
// ignores the first word whatever it says and tries the hosts left to right.
struct ConnectLine {
  std::vector<std::string> hosts;

  // Words after the first, split at blanks and tabs (runs of them count once).
  static ConnectLine Parse(std::string_view line);
  // "Connect: host1 host2 ..." without a line end.
  std::string Build() const;
};

// A host entry is a dotted IPv4 address when its first character is a digit
// 1 to 9, else a host name.
bool IsDottedAddressEntry(std::string_view entry);

// ---- names -----------------------------------------------------------------------

// base + ".RCP", base + ".DAT".
std::string EnvelopeFileName(std::string_view base);
std::string DataFileName(std::string_view base);
// The name without its extension (the text before the last '.' of the last
// component; the whole name when it has none).
std::string PairBaseName(std::string_view name);

// DomainEnvelopeFile: "%s.R%02d" for number 1..99.
std::string DomainEnvelopeFileName(std::string_view base, int number);
// The data file of a .Rnn (or any four-character extension) name: its last
// four characters replaced by ".DAT". A name shorter than four characters
// gets ".DAT" appended.
std::string DataFileOfEnvelope(std::string_view envelopeName);
// Creates the first free DomainEnvelopeFile of base exclusively (numbers taken
// by existing files are skipped) and opens it for writing. Returns 0 with
// *file open and *name set; kFileExists when 01..99 are all taken; else the
// DOS code of the failed create.
int CreateDomainEnvelopeFile(std::string_view base, platform::fs::File* file, std::string* name);
constexpr int kMaxDomainEnvelopes = 99;

// The SMTP server's names: "%s\\RCP%04d.TMP", "%s\\DAT%04d.TMP" while
// writing (slot number), "%s\\QOR_%04x.rcp", "%s\\QOR_%04x.dat" when final
// (the random number is taken modulo 0xffff here).
std::string ServerTempEnvelopeName(std::string_view dir, int slot);
std::string ServerTempDataName(std::string_view dir, int slot);
std::string ServerFinalEnvelopeName(std::string_view dir, unsigned random);
std::string ServerFinalDataName(std::string_view dir, unsigned random);

// The bounce's names: "%s\\RCP%04d.UND", "%s\\DAT%04d.UND" while writing
// (delivery slot), final base "%s\\RET_%04d" (random below 10000).
std::string BounceTempEnvelopeName(std::string_view dir, int slot);
std::string BounceTempDataName(std::string_view dir, int slot);
std::string BounceFinalBase(std::string_view dir, unsigned random);

// ---- envelope lines ------------------------------------------------------------

// Inbound envelope: "From: " + sender, then "To: " + each recipient, each line
// ended by CR LF. The texts are taken as given (no cutting).
std::string InboundSenderLine(std::string_view sender);
std::string InboundRecipientLine(std::string_view recipient);
std::string InboundEnvelopeText(std::string_view sender, const std::vector<std::string>& recipients);

struct InboundEnvelope {
  std::string sender;                   // the text after "From: "
  std::vector<std::string> recipients;  // the texts after "To: "
};
// Parses an inbound envelope. False when the first line is not a "From: "
// line; other lines that are not "To: " lines are skipped. Prefixes compare
// case-blind.
bool ParseInboundEnvelope(std::string_view text, InboundEnvelope* out);

// Outbound envelope (written by the engine): line 1 a ConnectLine, line 2
// "FROM: <address>", then "TO: <address>" lines.
struct OutboundEnvelope {
  ConnectLine connect;
  std::string senderLine;                   // line 2 as it stands
  std::vector<std::string> recipientLines;  // lines that begin with "to:"
  std::vector<std::string> badLines;        // other lines after line 2
};
// False when the text has fewer than two lines.
bool ParseOutboundEnvelope(std::string_view text, OutboundEnvelope* out);
// A recipient line begins with "to:" in any case.
bool IsOutboundRecipientLine(std::string_view line);
// The sender address of an outbound sender line: the text from its seventh
// character on (after "FROM: "); empty for a shorter line.
std::string OutboundSenderAddress(std::string_view senderLine);

}  // namespace qor::transports
