// The UUCP call from a host that sends anything once we have asked to hang
// up: its commands, its files in protocol t and the execute files it leaves
// are read by the session's slave side and turned into inbound pairs. Nothing
// may be written outside IN, and every pair written must be whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_util.h"
#include "platform/fs/fs.h"
#include "transports/uucp/protocol_t.h"
#include "transports/uucp/session.h"

namespace {

namespace fs = qor::platform::fs;
namespace uucp = qor::transports::uucp;

class QuietLog : public uucp::UucpLogger {
 public:
  void LogText(int, std::string text) override {
    QOR_FUZZ_CHECK(text.size() <= uucp::kMaxLogLine, "a log line holds at most 1999 characters");
  }
};

// The host's side is the input; the handshake has been done. The input's
// first byte says whether the host offered restarts.
class HostLink : public uucp::CDataLink {
 public:
  HostLink(const uucp::UucpSettings& s, uucp::UucpLogger& log, std::string_view in, bool restart)
      : CDataLink(s, log), in_(in) {
    restart_ = restart ? 1 : 0;
  }
  int Logon() override { return 1; }
  int InitialHandShake(char* protocol) override {
    *protocol = 't';
    return 1;
  }
  int WaitReadable(bool, bool, bool) override { return 0; }   // the host never interrupts
  std::size_t ReceiveBuffer(void* buffer, std::size_t length) override {
    if (in_.size() < length) {
      in_ = {};
      return 0;
    }
    in_.copy(static_cast<char*>(buffer), length);
    in_.remove_prefix(length);
    return length;
  }
  std::size_t SendBuffer(const void*, std::size_t length) override { return length; }

 private:
  std::string_view in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  qor::fuzz::Scratch& scratch = qor::fuzz::Scratch::Get();
  static uucp::UucpSettings settings = [&] {
    uucp::UucpSettings s;
    s.dir = scratch.Folder("uucp");
    s.nodeName = "gatenode";
    s.debugLevel = 3;
    s.maxFileSize = 64 * 1024;
    return s;
  }();
  scratch.Folder("uucp/IN");
  scratch.Folder("uucp/OUT");

  QuietLog log;
  std::string_view host(reinterpret_cast<const char*>(data) + 1, size - 1);
  HostLink link(settings, log, host, (data[0] & 1) != 0);
  uucp::CUUCPSession session(settings, link, log, {});
  session.RunSession();

  // Only plain files in IN; every .RCP has its .DAT.
  std::string in = settings.InDir();
  for (const fs::DirEntry& e : fs::FindFiles(settings.dir, "*"))
    QOR_FUZZ_CHECK(e.is_directory || e.name == "QOR3NIMB.LOG", "nothing written beside IN");
  for (const fs::DirEntry& e : fs::FindFiles(in, "*")) {
    QOR_FUZZ_CHECK(!e.is_directory, "no folder made in IN");
    for (char c : e.name)
      QOR_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "no control byte in a name");
    if (e.name.ends_with(".RCP")) {
      std::string dat = e.name.substr(0, e.name.size() - 4) + ".DAT";
      QOR_FUZZ_CHECK(fs::Exists(fs::Join(in, dat)), "an envelope has its data file");
    }
    if (e.name.ends_with(".RCP")) continue;
    std::int64_t bytes = 0;
    fs::GetFileSize(fs::Join(in, e.name), &bytes);
    QOR_FUZZ_CHECK(bytes <= settings.maxFileSize, "a received file keeps to MaxFileSize");
  }
  scratch.Empty("uucp/IN");
  return 0;
}
