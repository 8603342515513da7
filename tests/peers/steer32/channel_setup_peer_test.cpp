// What the Intranet/VPN channel dialog writes, read by the real programs:
// its Filtering page's lists decide whom smtprecv serves (swaks as the
// client), and a changed destination host sends queued mail through
// smtpsend to Postfix's smtp-sink.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "admin/setup/channels/smtp_setup.h"
#include "core/module_ini.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "core/testing/core_gateway.h"
#include "core/testing/test_ui.h"
#include "platform/clock/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"

namespace qor::admin::setup::channels {
namespace {

namespace stdfs = std::filesystem;
namespace kernel = platform::kernel;
namespace net = platform::net;

// A missing file reads as empty, which lets StartProgram poll a log that the program has not
// created yet.
std::string Read(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// With empty text this creates an empty file, which is how TearDown makes the stop files.
void Write(const stdfs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Keeps the shell from splitting or expanding a path. The text itself must not contain a single
// quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::uint16_t FreePort() {
  net::Address a;
  a.ip = 0x7f000001;
  int err = 0;
  net::Socket s = net::Listen(a, 1, &err);
  return s.Local().port;
}

struct Shell {
  int exitCode = -1;
  std::string output;
};

// The channel folder joins the two sides: Setup drives the dialog's code, which writes the
// channel's files, and StartProgram runs the real program on that same folder. Setup must come
// before the first StartProgram, so that the program finds its settings.
class ChannelPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_ = stdfs::path(gw_.Path()) / "VPN";
    stdfs::create_directories(channel_ / "run");
    // The channel's folder goes into the gateway's settings text, which has to be in place before
    // LoadSettingRecords reads the records from it.
    gw_.Settings("[NETWORK:Peer]\r\nDisplay=Peer\r\nDir=" + channel_.string() +
                 "\r\nGateName=PEER {peer.test}\r\nMailServIP=127.0.0.9\r\nActive=ON\r\n");
    ASSERT_EQ(core::LoadSettingRecords(gw_.State(), core::kDefaultIniFile), 0);
    port_ = FreePort();
  }
  void TearDown() override {
    for (auto& [pid, stop] : programs_) {
      // The stop file asks the program to end by itself; it is killed only if it has not ended
      // within 30 seconds.
      Write(channel_ / stop, "");
      int code = -1;
      if (!kernel::WaitProcess(pid, 30000, &code)) kernel::KillProcess(pid);
    }
    // The sink has no stop file, so it is killed directly. The field stays at -1 in a case that
    // starts none.
    if (sink_ > 0) kernel::KillProcess(sink_);
  }

  // One visit of the dialog on the channel: edit, OK, module files.
  template <typename Edit>
  void Setup(Edit edit) {
    SmtpSetup s(gw_.State(), 1, 24);
    ASSERT_TRUE(s.Open());
    s.LoadPage(kFilteringPage);
    // The edit runs between opening and OK, with the Filtering page loaded, so it can change both
    // the general fields and the lists.
    edit(s);
    ASSERT_TRUE(s.Ok());
    // The programs read module files, not the dialog's records, so the files are generated once OK
    // has taken the edit.
    core::GenerateModuleInis(gw_.State());
  }

  void StartProgram(const std::string& name, const std::string& stop, const std::string& ready) {
    const std::string bin = kernel::GetEnv("QOR_BIN_DIR").value_or(".") + "/" + name;
    // With exec the shell is replaced by the program, so the pid is the program's own and TearDown
    // waits for and kills the right process.
    int pid = kernel::StartProcess({"sh", "-c",
                                    "exec env QOR_RUNTIME_DIR=" + Quote((channel_ / "run").string()) + " " +
                                        Quote(bin) + " " + Quote(channel_.string()) + " </dev/null >" +
                                        Quote((channel_ / (name + ".txt")).string()) + " 2>&1"});
    ASSERT_GT(pid, 0);
    // Recorded before the wait for readiness, so a program that starts but never reports ready is
    // still stopped by TearDown.
    programs_.emplace_back(pid, stop);
    const stdfs::path log = channel_ / (name == "smtprecv" ? "SMTPRECV.LOG" : "SMTPSEND.LOG");
    // 1200 looks with 25 ms between them give the program about 30 seconds to write the ready text
    // to its log.
    for (int i = 0; i < 1200; ++i) {
      if (Read(log).find(ready) != std::string::npos) return;
      platform::clock::Sleep(25);
    }
    FAIL() << name << " did not start: " << Read(channel_ / (name + ".txt"));
  }

  // Output and errors go to one file that the next command overwrites, so the text is returned
  // with the exit code. Empty standard input keeps a command from waiting for typing.
  Shell Run(const std::string& command) {
    const stdfs::path out = channel_ / "shell.txt";
    kernel::ProcessResult r =
        kernel::RunProcess({"sh", "-c", command + " >" + Quote(out.string()) + " 2>&1 </dev/null"}, 120000);
    return {r.exitCode, Read(out)};
  }

  Shell Swaks(const std::string& from) {
    return Run("swaks --protocol SMTP --server 127.0.0.1:" + std::to_string(port_) + " --from " + from +
               " --to ann@gate.test --body hello");
  }

  core::testing::CoreGateway gw_;
  core::testing::TestUi boxes_;
  stdfs::path channel_;
  std::uint16_t port_ = 0;
  // Pairs of a process id and the name of the stop file that ends it.
  std::vector<std::pair<int, std::string>> programs_;
  int sink_ = -1;
};

TEST_F(ChannelPeer, FilteringListsDecideWhomSmtprecvServes) {
  Setup([&](SmtpSetup& s) {
    s.general.localIp = "127.0.0.1";
    s.general.listenPort = std::to_string(port_);
    s.filtering.ipOn = true;
    // With accepting off, the list is written to IP.NO and names the clients to refuse; with it
    // on, the same entries go to IP.YES.
    s.filtering.ipAccept = false;
    // The entry is typed with a space before the star; the file check below expects it without
    // one.
    ASSERT_TRUE(s.filtering.AddIp("127.0.0. *"));
  });
  ASSERT_EQ(Read(channel_ / "IP.NO"), "127.0.0.*\r\n");
  StartProgram("smtprecv", "SMTPRECV.STP", "Program started.");
  Shell refused = Swaks("joe@example.com");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.output.find("550 Access denied"), std::string::npos) << refused.output;

  // Accept... with the same entry; a DOMAIN.IP line ties example.com to
  // 127.0.0.1 and other.example to an address the client does not have.
  Setup([&](SmtpSetup& s) {
    // The address entry is not added again: it is kept from the first visit and only changes
    // files. smtprecv is not restarted either, so the next swaks call also shows that the running
    // program follows the new lists.
    s.filtering.ipAccept = true;
    // An address belongs to the domain added just before it, as the two lines of DOMAIN.IP show,
    // so the order of these calls matters.
    ASSERT_TRUE(s.filtering.AddDomainIpDomain("example.com"));
    ASSERT_TRUE(s.filtering.AddDomainIpAddress("127.0.0.1"));
    ASSERT_TRUE(s.filtering.AddDomainIpDomain("other.example"));
    ASSERT_TRUE(s.filtering.AddDomainIpAddress("10.1.2.3"));
  });
  EXPECT_FALSE(stdfs::exists(channel_ / "IP.NO"));
  EXPECT_EQ(Read(channel_ / "IP.YES"), "127.0.0.*\r\n");
  EXPECT_EQ(Read(channel_ / "DOMAIN.IP"), "example.com 127.0.0.1\r\nother.example 10.1.2.3\r\n");
  Shell served = Swaks("joe@example.com");
  EXPECT_EQ(served.exitCode, 0) << served.output;
  Shell tied = Swaks("eve@other.example");
  EXPECT_NE(tied.exitCode, 0);
  EXPECT_NE(tied.output.find("550 Sender"), std::string::npos) << tied.output;
}

TEST_F(ChannelPeer, QueuedMailFollowsTheNewDestinationHost) {
  stdfs::create_directories(channel_ / "OUT");
  stdfs::create_directories(channel_ / "sink");
  // The pairs are queued under the old host before the dialog runs, because the case is about OK
  // rewriting the Connect lines of mail already waiting.
  for (const char* base : {"M1", "M2"}) {
    Write(channel_ / "OUT" / (std::string(base) + ".RCP"),
          "Connect: 127.0.0.9\r\nFROM: <me@gate.test>\r\nTO: <ann@peer.test>\r\n");
    Write(channel_ / "OUT" / (std::string(base) + ".DAT"), std::string("Subject: ") + base + "\r\n\r\nhello\r\n");
  }
  Setup([&](SmtpSetup& s) {
    s.general.mailServer = "127.0.0.1";
    s.general.sendPort = std::to_string(port_);
  });
  EXPECT_EQ(Read(channel_ / "OUT" / "M1.RCP"), "Connect: 127.0.0.1\r\nFROM: <me@gate.test>\r\nTO: <ann@peer.test>\r\n");
  EXPECT_NE(Read(channel_ / "QORSMTP.INI").find("SndIPPort=" + std::to_string(port_)), std::string::npos);

  // The sink writes each message to a file of its own in the sink folder, which is what the count
  // below relies on. Again exec makes the pid the sink's own.
  sink_ = kernel::StartProcess({"sh", "-c",
                                "exec /usr/sbin/smtp-sink -u root -d " + Quote((channel_ / "sink").string() + "/%M.") +
                                    " 127.0.0.1:" + std::to_string(port_) + " 20 >/dev/null 2>&1"});
  ASSERT_GT(sink_, 0);
  // smtpsend's first try must find the sink listening: a refused connection
  // would put the mail off until the next retry.
  bool listening = false;
  for (int i = 0; i < 400 && !listening; ++i) {
    int err = 0;
    net::Address sink;
    sink.ip = 0x7f000001;
    sink.port = port_;
    listening = net::Connect(sink, 1000, &err).IsOpen();
    if (!listening) platform::clock::Sleep(25);
  }
  ASSERT_TRUE(listening) << "smtp-sink did not start";
  StartProgram("smtpsend", "SMTPSEND.STP", "Program started.");
  int delivered = 0;
  // The folder is counted afresh on each pass, so the total restarts at zero. 2400 passes of 25 ms
  // allow about a minute for both messages.
  for (int i = 0; i < 2400 && delivered < 2; ++i) {
    delivered = 0;
    for (const auto& e : stdfs::directory_iterator(channel_ / "sink")) delivered += e.is_regular_file();
    platform::clock::Sleep(25);
  }
  EXPECT_EQ(delivered, 2) << Read(channel_ / "SMTPSEND.LOG");
}

}  // namespace
}  // namespace qor::admin::setup::channels
