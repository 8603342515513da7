// The paging protocols' answer readers against a provider that answers
// anything: TAP, the three UCP forms and CIMD each end (no wait outlasts its
// bound), and a page counts as sent only on an answer that says so.
#include <cstddef>
#include <cstdint>
#include <string>

#include "connectors/modem/common/testing/fake_line.h"
#include "connectors/modem/pagelink/paging_protocols.h"
#include "fuzz/fuzz_util.h"
#include "platform/clock/clock.h"

namespace {

namespace clk = qor::platform::clock;
namespace page = qor::connectors::pagelink;
namespace modem = qor::connectors::modem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const char* kLetters[] = {"N", "M", "T", "C", "E"};
  const char* letter = kLetters[data[0] % 5];

  // The answer readers on their own.
  page::UcpPositive(answer);
  page::ComviqPositive(answer);
  page::CimdPositive(answer);

  clk::ManualClock clock;
  clk::Install(&clock);
  {
    modem::ModemLog log;
    qor::platform::serial::AbortSignal abort;
    modem::testing::FakeLine line;
    modem::ModemLine modemLine(log, abort);
    modemLine.Attach(&line);
    page::PagingProtocols protocols(modemLine, log);
    page::PagingProtocols::Context c;
    c.letter = letter;
    c.ext = "NRC";
    c.id = "ID";
    c.pw = "PW";
    c.counter = 1;
    line.Feed(std::string(answer));
    const std::int64_t start = clock.MonotonicMillis();
    modemLine.SetStepLimit(120, "The answer");
    std::string number;
    bool sent = protocols.Serve(c, "<0701234567>", {"Hello"}, &number);
    QOR_FUZZ_CHECK(clock.MonotonicMillis() - start <= 121000, "the answer has its bound");
    if (sent && (c.letter == std::string("M") || c.letter == std::string("T"))) {
      QOR_FUZZ_CHECK(answer.find(page::kStx) != std::string_view::npos, "a sent UCP page had an answer");
      QOR_FUZZ_CHECK(answer.find("/R/") != std::string_view::npos, "and it was a result");
    }
    if (sent && c.letter == std::string("N"))
      QOR_FUZZ_CHECK(answer.find(page::kAck) != std::string_view::npos, "a sent TAP page was acknowledged");
    if (sent && c.letter == std::string("E"))
      QOR_FUZZ_CHECK(answer.find(std::string(1, page::kStx) + page::kAck) != std::string_view::npos,
                     "a sent CIMD page was acknowledged");
  }
  clk::Install(nullptr);
  return 0;
}
