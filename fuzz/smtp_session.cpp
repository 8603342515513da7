// A whole SMTP conversation with a client that sends anything, in pieces of
// every size: the server must answer each time with well-formed reply lines
// and leave no temporary file behind.
#include <atomic>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "fuzz/smtp_stream.h"
#include "platform/fs/fs.h"
#include "transports/common/service.h"
#include "transports/smtprecv/session.h"

namespace {

namespace fs = qor::platform::fs;
namespace recv = qor::transports::smtprecv;

// One or more lines "ddd text" or "ddd-text", each ended by CR LF, with no
// other CR, LF or NUL: a client's bytes must not split or forge a reply.
// The reply as C text, for the report of a broken property.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f && c != '\\') {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    }
  }
  return out;
}

void CheckReply(std::string_view data) {
  if (data.find('\0') != std::string_view::npos ||
      data.find_first_of("\r\n") < data.find("\r\n") || !data.ends_with("\r\n"))
    std::fprintf(stderr, "reply: %s\n", Escaped(data).c_str());
  QOR_FUZZ_CHECK(!data.empty(), "no empty send");
  while (!data.empty()) {
    std::size_t crlf = data.find("\r\n");
    QOR_FUZZ_CHECK(crlf != std::string_view::npos, "a reply ends with CR LF");
    std::string_view line = data.substr(0, crlf);
    QOR_FUZZ_CHECK(line.size() >= 3 && line[0] >= '2' && line[0] <= '5' && line[1] >= '0' &&
                       line[1] <= '9' && line[2] >= '0' && line[2] <= '9',
                   "a reply begins with its code");
    QOR_FUZZ_CHECK(line.size() == 3 || line[3] == ' ' || line[3] == '-',
                   "the code is followed by a blank or a dash");
    QOR_FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
                   "no CR, LF or NUL inside a reply line");
    data.remove_prefix(crlf + 2);
  }
}

struct Server {
  Server() {
    qor::fuzz::Scratch& scratch = qor::fuzz::Scratch::Get();
    settings.dir = scratch.Folder("smtp");
    settings.srvDir = scratch.Folder("smtp_in");
    settings.localHost = "fuzzhost";
    settings.localIp = "127.0.0.1";
    settings.reverseLookup = false;
    settings.timeoutSeconds = 60;
    qor::transports::ServiceLog::Config log;
    log.program = qor::transports::ServiceProgram::kSmtpRecv;
    log.toConsole = false;
    log.debugLevel = 8;   // every line is formatted, as in the worst case
    log.logFile = "/dev/null";
    log.writeThrough = false;
    serviceLog.Configure(log);
    context.log = &serviceLog;
    context.settings = &settings;
    context.endFlag = &end;
    context.namingLock = &naming;
    context.draw = [this] { return ++draws; };
    context.failures = &failures;
    context.restartNetwork = [] {};
  }
  qor::transports::ServiceLog serviceLog;
  recv::SmtpSettings settings;
  std::atomic<bool> end{false};
  std::mutex naming;
  unsigned draws = 0;
  recv::FailureCounter failures;
  recv::SessionContext context;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  qor::fuzz::Chunker chunks(data, size, 700);
  qor::fuzz::ChunkStream stream(chunks, CheckReply);
  recv::RunSmtpSession(1, stream, qor::platform::net::Address{0x0a000001, 40000}, server.context);

  // A published pair is whole; nothing temporary is left.
  for (const fs::DirEntry& e : fs::FindFiles(server.settings.srvDir, "*")) {
    std::string name = e.name;
    QOR_FUZZ_CHECK(!name.ends_with(".TMP") && !name.ends_with(".tmp"), "no temporary file left");
    if (name.ends_with(".rcp")) {
      std::string dat = name.substr(0, name.size() - 4) + ".dat";
      QOR_FUZZ_CHECK(fs::Exists(fs::Join(server.settings.srvDir, dat)), "an envelope has its data file");
    }
  }
  for (const fs::DirEntry& e : fs::FindFiles(server.settings.dir, "*.TMP"))
    QOR_FUZZ_CHECK(e.is_directory, "no temporary file left in DIR");
  qor::fuzz::Scratch::Get().Empty("smtp_in");
  return 0;
}
