// What goes over the line for each paging protocol: the text rules, the
// blocks with their lengths and checksums, the three character maps, the
// reading of the provider's answers, and the step that serves one recipient.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/modem/common/modem_line.h"
#include "connectors/modem/common/modem_log.h"

namespace qor::connectors::pagelink {

inline constexpr char kStx = 2, kEtx = 3, kAck = 6, kTab = 9, kLf = 10, kCr = 13, kRs = 30;
// The most characters an answer may have before its end.
inline constexpr std::size_t kAnswerLimit = 1024;

std::uint32_t ByteSum(std::string_view text);
std::string HexEncode(std::string_view text);

// National characters (code page 850) for each protocol.
std::string ToNationalSevenBit(std::string_view text);   // M, T
std::string ToGsmAlphabet(std::string_view text);        // C
std::string ToCimdCharacters(std::string_view text);     // E

// The text rules, from the lines of the text file.
std::string TapText(const std::vector<std::string>& lines);
struct Halves {
  std::string first, second;   // 80 + 80 characters
};
Halves UcpText(const std::vector<std::string>& lines);
std::string CimdText(const std::vector<std::string>& lines);
std::string TerminalText(const std::vector<std::string>& lines);

// The number of a recipient line: without its first and last character.
std::string RecipientNumber(std::string_view line);
// Whether a number may go into the protocol's block: digits, with one
// leading "+", and no longer than the protocol's address field.
bool ValidNumber(std::string_view letter, std::string_view number);
// A refused number as a report line may show it: printable, and short.
std::string ShownNumber(std::string_view number);

// A block in the pieces it is sent in; secret marks the bytes (ID, PW) the
// trace must not show.
struct Block {
  struct Piece {
    std::string bytes;
    bool secret = false;
  };
  std::vector<Piece> pieces;
  std::string Bytes() const;
  // As the trace may show it.
  std::string Redacted() const;
};

// STX number CR text CR ETX + three checksum characters + CR. The 7-bit line
// drops each byte's top bit; the sum is taken over what leaves.
Block TapBlock(std::string_view number, std::string_view text);
std::string TapChecksum(std::string_view block);
// UCP operation 01; operation 30 in the Telia and the Comviq form (trn is the
// two-digit transaction number). h1, h2: the hexadecimal halves.
Block UcpOp01Block(std::string_view number, std::string_view id, std::string_view pw, std::string_view h1,
                   std::string_view h2);
Block UcpOp30TeliaBlock(std::string_view number, std::string_view h1, std::string_view h2);
Block UcpOp30ComviqBlock(std::string_view trn, std::string_view number, std::string_view id, std::string_view pw,
                         std::string_view h1, std::string_view h2);
std::string UcpChecksum(std::string_view header, std::string_view h1, std::string_view h2);
Block CimdLoginBlock(std::string_view id, std::string_view pw);
Block CimdSubmitBlock(std::string_view number, std::string_view text);
// Two digits of i + 100: "01" for the first recipient of a call.
std::string TransactionNumber(int i);

// Answers.
bool UcpPositive(std::string_view answer);      // M, T: the field after "/R/" and the operation is "A"
bool ComviqPositive(std::string_view answer);   // C: holds "/A/"
bool CimdPositive(std::string_view answer);     // E: begins with ACK

// Serving one recipient over a connected line.
class PagingProtocols {
 public:
  struct Context {
    std::string letter;       // protocol letter
    std::string ext;          // the provider's queue extension
    std::string id, pw;
    std::string dialogue;     // the terminal dialogue ("V")
    int counter = 0;          // recipients attempted in this call, this one counted
  };

  PagingProtocols(modem::ModemLine& line, modem::ModemLog& log) : line_(line), log_(log) {}

  static bool Known(std::string_view letter);
  // The number of a recipient line as it is dialled to the provider.
  static std::string DialledNumber(const Context& c, std::string_view recipientLine);
  // Serves one recipient; the number as reported in *number. True when sent.
  bool Serve(const Context& c, std::string_view recipientLine, const std::vector<std::string>& text,
             std::string* number);
  enum class Login { kLoggedIn, kTimedOut, kRefused };
  Login CimdLogin(std::string_view id, std::string_view pw);

  // After STX: the characters up to ETX, logged ("Received: "). False when a
  // wait failed or the answer grew past the limit first.
  bool ReadAnswer(std::string* answer, bool logIt = true);

 private:
  void Send(const Block& block);
  bool Tap(std::string_view number, const std::vector<std::string>& lines);
  bool Ucp(const Context& c, std::string_view number, const std::vector<std::string>& lines);
  bool Cimd(std::string_view number, const std::vector<std::string>& lines);
  bool Terminal(const Context& c, std::string_view number, const std::vector<std::string>& lines);

  modem::ModemLine& line_;
  modem::ModemLog& log_;
};

}  // namespace qor::connectors::pagelink
