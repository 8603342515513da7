/*
 * Interprets a dial script line by line, turning each command letter into waits and sends on the
 * modem line. The connect part reads on from where Open left the file and stops at the "M" line;
 * the disconnect part reopens the same path and starts behind that line. Success and failure
 * travel through the line's failure flag, which is cleared before each step. The dialects differ
 * mainly in when a failure ends the connect part and in how steps are logged.
 */
#include "connectors/modem/common/dial_script.h"

#include "connectors/modem/common/codings.h"
#include "connectors/modem/common/settings_keys.h"

namespace qor::connectors::modem {

// Needs a line of at least one character, which NextLine provides. "D 2 sec" becomes " 2 sec",
// then " 2", then 2; an argument without digits, or one that does not parse, gives 0.
int DialScript::NumberArgument(const std::string& line) {
  std::string arg = line.substr(1);
  // Digits inside the quoted text must not reach the parser: R5"OK2" is cut to 5 here. An "E" line
  // is not cut.
  if (line[0] != 'E') {
    std::size_t quote = arg.find('"');
    if (quote != std::string::npos) arg.resize(quote);
  }
  arg = StripTrailingNonDigits(arg);
  std::size_t start = arg.find_first_not_of(' ');
  int n = 0;
  if (start == std::string::npos || !ParseWholeNumber(std::string_view(arg).substr(start), &n)) return 0;
  return n;
}

// Returns the text between the first two quotes, still in caret notation; with fewer than two
// quotes the result is empty.
std::string DialScript::QuotedArgument(const std::string& line) {
  std::size_t first = line.find('"');
  if (first == std::string::npos) return {};
  std::size_t second = line.find('"', first + 1);
  if (second == std::string::npos) return {};
  return line.substr(first + 1, second - first - 1);
}

int DialScript::Open(const std::string& path) {
  // RunDisconnectPart binds the file to this path again, so it must outlive Close.
  path_ = path;
  file_.Bind(path);
  return OpenTextFile(file_, log_);
}

void DialScript::Close() {
  if (file_.IsOpen()) CloseTextFile(file_, log_);
}

bool DialScript::NextLine(std::string* line) {
  if (!file_.IsOpen() || !file_.ReadLine(line)) return false;
  // Callers look at line[0] without a check, so a blank line is handed on as one space, which
  // matches no command.
  if (line->empty()) *line = " ";
  return true;
}

// Does not rewind, so Open must come first; without an open file the script counts as ended. A
// failed wait closes the file in the Mci() dialect, while the other results leave closing to the
// caller.
DialScript::Connect DialScript::RunConnectPart(const std::string& number) {
  mLine_.clear();
  std::string line;
  bool have = NextLine(&line);
  log_.Write("Initializing modem");
  for (; have; have = NextLine(&line)) {
    const char cmd = line[0];
    if (cmd == 'M') {
      mLine_ = line;
      break;
    }
    // Each step starts afresh: a failure already logged does not make the
    // next wait fail unseen. (Abort still ends every wait at once.)
    line_.ClearFailure();
    switch (cmd) {
      case 'B':
        log_.Debug("Clearing Buffer");
        // Fifteen backspaces and a return clear whatever was left half typed in the modem's
        // command buffer.
        for (int i = 0; i < 15; ++i) line_.PutModemChar(8);
        line_.PutModemChar('\r');
        line_.Delay(1000);
        break;
      case 'C':
        if (Mci()) line_.Delay(500);
        log_.Debug("Dialing      : " + number);
        // Goes out as written, without caret decoding; the number follows it directly and one
        // return ends both.
        line_.SendModemText(QuotedArgument(line));
        line_.SendModemText(number);
        line_.PutModemChar('\r');
        if (line_.Failure()) log_.Write("Timeout");
        break;
      case 'D': {
        int n = NumberArgument(line);
        log_.Debug("Delay        : " + std::to_string(n) + " sec");
        // Widened before the multiplication, as an int would overflow from 2147484 seconds on.
        line_.Delay(std::int64_t(n) * 1000);
        if (line_.Failure()) log_.Write(" Timeout");
        break;
      }
      case 'E': {
        int n = NumberArgument(line);
        log_.Debug("Wanting      : CONNECT(max " + std::to_string(n) + " sec)");
        // The n seconds apply to each character, not to the whole wait: WaitForText starts the
        // time-out anew for every read. The step and call limits bound the total.
        if (line_.WaitForText("CONNECT", n) != 0) {
          log_.Write(" Timeout");
          if (Mci()) {
            Close();
            return Connect::kFailed;
          }
        }
        break;
      }
      case 'R': {
        int n = NumberArgument(line);
        std::string text = QuotedArgument(line);
        log_.Debug("Wanting      : " + text + "(max " + std::to_string(n) + " sec)");
        if (line_.WaitForText(DecodeCaretNotation(text), n) != 0) {
          log_.Write(Mci() ? " Timeout" : "Timeout");
          if (Mci()) {
            Close();
            return Connect::kFailed;
          }
        }
        break;
      }
      case 'S': {
        std::string text = QuotedArgument(line);
        if (Mci()) {
          line_.Delay(500);
          log_.Debug("Sending      : " + text);
          line_.SendModemText(DecodeCaretNotation(text));
        } else {
          line_.SendModemText(DecodeCaretNotation(text));
          log_.Debug("Sending      : " + text);
        }
        if (line_.Failure()) log_.Write(" Timeout");
        break;
      }
      case 'T': {
        std::string text = QuotedArgument(line);
        if (Mci()) line_.Delay(500);
        log_.Debug("Transmitting : " + text);
        line_.SendModemText(DecodeCaretNotation(text));
        line_.PutModemChar('\r');
        if (line_.Failure()) log_.Write(" Timeout");
        break;
      }
      case 'W': {
        int n = NumberArgument(line);
        std::string text = QuotedArgument(line);
        log_.Debug("Waiting for  : " + text + " (max " + std::to_string(n) + " sec)");
        std::string wanted = DecodeCaretNotation(text);
        bool came = false;
        // However many attempts the script asks for, not past a bound.
        for (int i = 0; i < n && !came && !line_.BoundReached() && !line_.Aborted(); ++i) {
          // Each attempt waits one second per character. W3 with a silent modem makes three
          // attempts and sends three returns; W0 makes none and so fails even if the text is
          // waiting.
          if (line_.WaitForText(wanted, 1) == 0) {
            came = true;
          } else {
            line_.PutModemChar('\r');
            // With the flag still set, the next attempt's read would return at once instead of
            // waiting.
            line_.ClearFailure();
          }
        }
        if (!came) {
          // The loop cleared the flag after its last miss, so the failure has to be set again for
          // the callers.
          line_.SetFailure();
          if (Mci()) {
            Close();
            return Connect::kFailed;
          }
        }
        break;
      }
      default:
        break;   // a blank, a lower-case letter or anything else does nothing
    }
    // In this dialect any failed step ends the part. With Mci() a failed send is logged and the
    // script goes on; its failed waits have returned already.
    if (!Mci() && line_.Failure()) return Connect::kFailed;
  }
  if (mLine_.empty()) return line_.Failure() ? Connect::kFailed : Connect::kEnded;
  // A script that begins with "M" never reaches the ClearFailure above, so a failure from before
  // the run still counts here.
  if (!Mci() && line_.Failure()) return Connect::kFailed;
  return Connect::kReachedM;
}

void DialScript::RunDisconnectPart() {
  // The connect part may have stopped anywhere in the file, so reading starts over from the first
  // line.
  Close();
  file_.Bind(path_);
  if (OpenTextFile(file_, log_) == 0) {
    if (Mci()) line_.SetSevenBit(true);
    std::string line;
    // Stays false when the script has no "M" line, and then no command runs.
    bool passedM = false;
    while (!passedM && NextLine(&line)) passedM = line[0] == 'M';
    while (passedM && NextLine(&line)) {
      // A step that failed does not fail the rest of the hang-up.
      line_.ClearFailure();
      switch (line[0]) {
        case 'D': {
          int n = NumberArgument(line);
          std::string text = "Delay        : " + std::to_string(n) + " sec";
          Mci() ? log_.Debug(text) : log_.Write(text);
          // The hang-up needs its guard times, Abort or not.
          line_.Delay(std::int64_t(n) * 1000, false);
          if (Mci() && line_.Failure()) log_.Write("Timeout");
          break;
        }
        case 'R': {
          int n = NumberArgument(line);
          std::string text = QuotedArgument(line);
          if (Mci())
            log_.Debug("Wanting      : " + text + "(max " + std::to_string(n) + " sec)");
          else
            log_.Write("Receiving    : " + text + "(max " + std::to_string(n) + " sec)");
          // A time-out is logged and the loop goes on, so the commands that hang up are still
          // sent.
          if (line_.WaitForText(DecodeCaretNotation(text), n) != 0) log_.Write("Timeout");
          break;
        }
        case 'S':
        case 'T': {
          std::string text = QuotedArgument(line);
          if (Mci()) line_.Delay(500, false);
          std::string shown = (line[0] == 'S' ? "Sending      : " : "Transmitting : ") + text;
          Mci() ? log_.Debug(shown) : log_.Write(shown);
          line_.SendModemText(DecodeCaretNotation(text));
          if (line[0] == 'T') line_.PutModemChar('\r');
          if (line_.Failure()) log_.Write(line[0] == 'S' ? "Timeout" : " Timeout");
          break;
        }
        default:
          break;
      }
    }
    Close();
  }
  // Writes the message and nothing more; this method leaves the port as it is.
  if (Mci())
    log_.Debug("Closing Port");
  else
    log_.Write("Closing Port ");
}

}  // namespace qor::connectors::modem
