// The web server's request reader against a client that sends anything, in
// pieces of every size, and the decoders applied to what it read. Each log
// line written must be one line: one CR LF, at its end, no other control byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "platform/clock/clock.h"
#include "sitedesk/auth.h"
#include "sitedesk/http_io.h"
#include "sitedesk/text.h"
#include "sitedesk/web_log.h"

namespace {

namespace web = qor::sitedesk;

class ChunkLink : public web::PeerLink {
 public:
  explicit ChunkLink(qor::fuzz::Chunker& chunks) : chunks_(chunks) {}
  int WaitReadable(std::int64_t) override { return 1; }
  long Receive(char* buf, std::size_t len) override {
    if (held_.empty()) held_ = chunks_.Next();
    if (held_.empty()) return 0;   // the client closed
    std::size_t n = std::min(len, held_.size());
    held_.copy(buf, n);
    held_.remove_prefix(n);
    return static_cast<long>(n);
  }
  int WaitWritable(std::int64_t) override { return 1; }
  long Send(const char*, std::size_t len) override { return static_cast<long>(len); }
  int LastError() override { return 10054; }

 private:
  qor::fuzz::Chunker& chunks_;
  std::string_view held_;
};

void CheckLogLine(const std::string& line) {
  QOR_FUZZ_CHECK(line.ends_with("\r\n"), "a log line ends with CR LF");
  for (std::size_t i = 0; i + 2 < line.size(); ++i)
    QOR_FUZZ_CHECK(static_cast<unsigned char>(line[i]) >= 0x20 || line[i] == '\t',
                   "no control byte inside a log line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // No GATES folder under the scratch directory: the log lines reach only
  // the observer.
  static web::WebLogger log(qor::fuzz::Scratch::Get().Folder("web"), false);
  static bool once = [] {
    log.SetDebugLevel(9);
    log.SetObserver(CheckLogLine);
    return true;
  }();
  (void)once;

  qor::fuzz::Chunker chunks(data, size, 300);
  ChunkLink link(chunks);
  web::RequestReader reader(link, qor::platform::clock::MonotonicMillis() + 60000, 60, log, 0);
  web::HttpRequest request;
  if (reader.ReadHead(request) != web::ReadFailure::kNone) return 0;
  QOR_FUZZ_CHECK(request.method.size() <= web::kShortField, "the method keeps to its field");
  QOR_FUZZ_CHECK(request.url.size() <= web::kLongField, "the URL keeps to its field");
  QOR_FUZZ_CHECK(request.userName.size() <= 99 && request.password.size() <= 99,
                 "the credentials keep to their fields");
  web::DecodeBasicCredentials(request);
  web::UrlDecode(request.url);
  web::CNumber(request.contentLength);
  std::string body;
  if (reader.ReceiveRest(request, body) != web::ReadFailure::kNone) return 0;
  web::MaskFormSecrets(body);
  web::UrlDecode(body);
  std::string more;
  reader.ReceiveMore(more, 4096);
  return 0;
}
