// The reception of MCI Mail messages from a far end that sends anything
// after the line was turned around: whatever arrives, the reader ends, IN
// holds only whole messages (no temporary), every line of an inbound file
// is one of its four kinds, and each file has exactly one "801 " line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "connectors/modem/common/testing/fake_line.h"
#include "connectors/modem/mcilink/mci_call.h"
#include "fuzz/fuzz_util.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace {

namespace fs = qor::platform::fs;
namespace clk = qor::platform::clock;
namespace mci = qor::connectors::mcilink;
namespace modem = qor::connectors::modem;

void CheckInbound(const std::string& path) {
  std::string text;
  fs::ReadFile(path, &text);
  int prefUsers = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    QOR_FUZZ_CHECK(end != std::string::npos, "every line ends with CR LF");
    std::string line = text.substr(pos, end - pos);
    QOR_FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, "no line end inside a line");
    const std::string code = line.substr(0, 4);
    QOR_FUZZ_CHECK(code == "801 " || code == "900 " || code == "901 " || code == "902 ", "a known line code");
    prefUsers += code == "801 ";
    pos = end + 2;
  }
  QOR_FUZZ_CHECK(prefUsers == 1, "one 801 line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::fuzz::Scratch& scratch = qor::fuzz::Scratch::Get();
  scratch.Empty("mci/IN");
  clk::ManualClock clock;
  clk::Install(&clock);
  {
    modem::ModemLog log;
    qor::platform::serial::AbortSignal abort;
    modem::testing::FakeLine line;
    modem::ModemLine modemLine(log, abort);
    modemLine.Attach(&line);
    modem::Schedule schedule(60, 3);
    mci::MciSettings s;
    s.moduleDir = scratch.Folder("mci");
    s.timeout = 5;
    s.partLimit = 20000;
    mci::MciAccount account;
    account.prefUser = "jane@gate";
    mci::MciCall call(s, log, modemLine, schedule, nullptr);
    // The far end's bytes arrive a few at a time, as the input chooses.
    qor::fuzz::Chunker chunks(data, size, 64);
    std::int64_t at = 0;
    for (std::string_view piece = chunks.Next(); !piece.empty(); piece = chunks.Next(), at += 10)
      line.Feed(std::string(piece), at);
    std::string command;
    call.ReceiveMciMessages(account, &command);
    for (const fs::DirEntry& e : fs::FindFiles(fs::Join(s.moduleDir, "IN"), "*")) {
      QOR_FUZZ_CHECK(!e.name.ends_with(".$$$"), "no temporary is left");
      if (e.name.ends_with(".TXT")) CheckInbound(fs::Join(fs::Join(s.moduleDir, "IN"), e.name));
    }
  }
  clk::Install(nullptr);
  return 0;
}
