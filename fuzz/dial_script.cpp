// The dial-script reader against any script text and any modem answer: the
// connect and disconnect parts always end, within their bound however large
// the numbers of the script, and the argument readers never fail.
#include <cstddef>
#include <cstdint>
#include <string>

#include "connectors/modem/common/dial_script.h"
#include "connectors/modem/common/testing/fake_line.h"
#include "fuzz/fuzz_util.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace {

namespace clk = qor::platform::clock;
namespace fs = qor::platform::fs;
namespace modem = qor::connectors::modem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The script, then after the first NUL what the modem says.
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t nul = all.find('\0');
  std::string_view script = all.substr(0, nul);
  std::string_view answers = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);

  qor::fuzz::Scratch& scratch = qor::fuzz::Scratch::Get();
  const std::string path = fs::Join(scratch.Folder("script"), "FUZZ.SCR");
  fs::WriteFileAtomic(path, script);

  clk::ManualClock clock;
  clk::Install(&clock);
  for (modem::Dialect dialect : {modem::Dialect::kMcilink, modem::Dialect::kPagelink}) {
    modem::ModemLog log;
    qor::platform::serial::AbortSignal abort;
    modem::testing::FakeLine line;
    line.Feed(std::string(answers));
    modem::ModemLine modemLine(log, abort);
    modemLine.Attach(&line);
    modem::DialScript s(dialect, modemLine, log);
    if (s.Open(path) != 0) break;
    const std::int64_t start = clock.MonotonicMillis();
    modemLine.SetStepLimit(120, "Initializing modem");
    s.RunConnectPart("5551234");
    s.Close();
    modemLine.SetStepLimit(120, "Disconnecting");
    s.RunDisconnectPart();
    QOR_FUZZ_CHECK(clock.MonotonicMillis() - start <= 241000, "both parts end within their bounds");
    std::size_t pos = 0;
    while (pos < script.size()) {
      std::size_t end = script.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = script.size();
      std::string l(script.substr(pos, end - pos));
      if (!l.empty()) {
        modem::DialScript::NumberArgument(l);
        modem::DialScript::QuotedArgument(l);
      }
      pos = end + 1;
    }
  }
  clk::Install(nullptr);
  return 0;
}
