// The UUCP call against Taylor UUCP: uucico -l on a loopback port with its
// own config, sys, port and passwd files, and an rmail that records its
// arguments and input.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "transports/common/pairs.h"
#include "transports/uucp/document.h"
#include "transports/uucp/session.h"

namespace qor::transports::uucp {
namespace {

namespace kernel = platform::kernel;
namespace net = platform::net;
namespace stdfs = std::filesystem;

constexpr const char* kUucico = "/usr/sbin/uucico";
constexpr const char* kUux = "/usr/bin/uux";

// A file that cannot be opened reads as empty. Binary mode keeps line ends as they are, which
// matters because the cases tell CR LF from LF.
std::string ReadText(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const stdfs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Port 0 asks the system for a free port on 127.0.0.1. The number then goes into the host's port
// file and the caller's settings, so both sides agree.
std::uint16_t FreePort() {
  int err = 0;
  net::Socket s = net::Listen(net::Address{0x7f000001, 0}, 1, &err);
  return s.Local().port;
}

// A directory every user may write: uucico runs as the uucp user.
void OpenUp(const stdfs::path& p) {
  // Replacing the mode, rather than adding to it, gives the same result whatever the umask left.
  stdfs::permissions(p, stdfs::perms::all, stdfs::perm_options::replace);
}

// Under root_ there are two sides: host holds all that Taylor UUCP reads and writes, and mod is
// the gateway's module folder with IN and OUT. A case queues mail on one side, makes one call with
// Call, and looks at what reached the other. The login, password and node name in Settings must
// match the files SetUp writes for the host.
class TaylorHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown still runs after a skip, with the members at their defaults; pid_ at -1 tells it
    // that there is no group to end.
    if (!stdfs::exists(kUucico)) GTEST_SKIP() << "Taylor UUCP is not installed";
    root_ = stdfs::temp_directory_path() /
            ("uucp-taylor-" + std::to_string(kernel::ProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A failed run keeps its folder, so one left under the same process id and test name is
    // cleared first.
    stdfs::remove_all(root_);
    host_ = root_ / "host";
    for (const char* d : {"spool", "pub", "lock", "bin"}) stdfs::create_directories(host_ / d);
    stdfs::create_directories(root_ / "mod" / "IN");
    stdfs::create_directories(root_ / "mod" / "OUT");
    port_ = FreePort();
    // Every path is set explicitly, so the host side keeps its spool, locks and logs in the case's
    // folder and not in the machine's own UUCP directories.
    WriteText(host_ / "config", "nodename hostnode\n"
                                "spool " + (host_ / "spool").string() + "\n"
                                "pubdir " + (host_ / "pub").string() + "\n"
                                "lockdir " + (host_ / "lock").string() + "\n"
                                "logfile " + (host_ / "Log").string() + "\n"
                                "statfile " + (host_ / "Stats").string() + "\n"
                                "debugfile " + (host_ / "Debug").string() + "\n"
                                "sysfile " + (host_ / "sys").string() + "\n"
                                "portfile " + (host_ / "port").string() + "\n"
                                "passwdfile " + (host_ / "passwd").string() + "\n");
    WriteText(host_ / "port", "port TCP\ntype tcp\nservice " + std::to_string(port_) + "\n");
    // The protocol line stands before the system line and so serves as a default. The called-login
    // line ties gatenode to the login gateuser, rmail is the one command allowed, and the command
    // path leads to the script below.
    WriteText(host_ / "sys", "protocol t\n"
                             "system gatenode\n"
                             "called-login gateuser\n"
                             "commands rmail\n"
                             "command-path " + (host_ / "bin").string() + "\n");
    WriteText(host_ / "passwd", "gateuser gatepass\n");
    // The shell's process id in the name keeps runs apart. The output is written as .tmp and
    // renamed to .done when complete, so RmailRuns, which looks for .done, cannot read half a
    // message.
    WriteText(host_ / "bin" / "rmail",
              "#!/bin/sh\n"
              "out=" + (host_ / "rmail").string() + ".$$\n"
              "{ echo \"ARGS: $*\"; /bin/cat; } > $out.tmp && /bin/mv $out.tmp $out.done\n");
    // This comes after all the files are written, so that it covers them too. The iterator does
    // not return root_ itself, hence the separate call for it.
    for (const auto& e : stdfs::recursive_directory_iterator(root_)) OpenUp(e.path());
    OpenUp(root_);
    stdfs::permissions(host_ / "bin" / "rmail", stdfs::perms::all, stdfs::perm_options::replace);

    // In a group of its own: each call's uucico and the uuxqt it starts end
    // with the listener.
    kernel::ChildSetup setup;
    setup.ownProcessGroup = true;
    // The -l option makes uucico ask for login and password itself, and -D keeps it from
    // detaching, so pid_ remains the listener.
    pid_ = kernel::StartProcess({kUucico, "-I", (host_ / "config").string(), "-p", "TCP", "-l", "-D"}, setup);
    ASSERT_GT(pid_, 0);
    // Ready once the port takes connections.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < end) {
      int err = 0;
      net::Socket s = net::Connect(net::Address{0x7f000001, port_}, 500, &err);
      up = s.IsOpen();
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(up) << "uucico does not listen";
  }

  void TearDown() override {
    // uucico starts uuxqt when a call ends; it holds LCK.XQT in the lock
    // folder while it runs. Let it finish, then end the whole group before
    // its folders go.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait is bounded: after 10 seconds the group is ended even if uuxqt still holds its lock.
    while (std::chrono::steady_clock::now() < end && XqtRunning())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (pid_ > 0) {
      EXPECT_TRUE(kernel::EndProcessGroup(pid_, 10000)) << "uucico's group outlived the test";
    }
    std::error_code ec;
    if (!HasFailure()) stdfs::remove_all(root_, ec);
    else std::cerr << "kept " << root_ << "\n";
  }

  bool XqtRunning() const {
    std::error_code ec;
    // Only the start of the name is compared, so a lock with something after it, such as
    // LCK.XQT.0, counts as well. A lock folder that cannot be opened counts as nothing running.
    for (const auto& e : stdfs::directory_iterator(host_ / "lock", ec))
      if (e.path().filename().string().rfind("LCK.XQT", 0) == 0) return true;
    return false;
  }

  UucpSettings Settings(const std::string& node, const std::string& password) {
    UucpSettings s;
    s.workingDir = root_.string();
    s.dir = (root_ / "mod").string();
    s.debugLevel = 3;
    // The node name and password are parameters so that a case can get either one wrong while the
    // login stays valid.
    s.nodeName = node;
    s.userId1 = "gateuser";
    s.pw1 = password;
    s.tel = "127.0.0.1";
    s.ipPort = port_;
    // Generous: the host is a real uucico, and a loaded machine must not turn
    // a slow start into a failed call.
    s.ipTimeOut = 30;
    // The script is a list of pairs, text to wait for and then text to send. The first pair is
    // empty; "ogin:" matches the prompt with a capital or a small L, and $u1 and $p1 stand for the
    // user and password set above.
    s.systems = "\"\" \"\" ogin: $u1 word: $p1";
    return s;
  }

  // Builds an outbound pair with one TO line per recipient, so two recipients give a single .RCP
  // with two TO lines and one shared .DAT.
  void Queue(const std::string& base, const std::string& from, const std::vector<std::string>& to,
             const std::string& body) {
    std::string rcp = "Connect: mail.example.com\r\nFROM: <" + from + ">\r\n";
    for (const auto& r : to) rcp += "TO: <" + r + ">\r\n";
    WriteText(root_ / "mod" / "OUT" / (base + ".RCP"), rcp);
    WriteText(root_ / "mod" / "OUT" / (base + ".DAT"), body);
  }

  // Runs one call the way the window's worker does.
  std::string Call(const UucpSettings& s) {
    // A new document for each call, so nothing carries over from an earlier one except the files
    // on disk.
    CUUCPDoc doc(s);
    doc.StartSession();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (doc.Busy() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(doc.Busy());
    // The worker is stopped before the log is read, and a call that is still busy after 60 seconds
    // is a failure already noted above.
    doc.StopWorker(10000);
    return ReadText(root_ / "mod" / "QOR3NIMB.LOG");
  }

  // The outputs of rmail at the host, waiting until count of them are there.
  std::vector<std::string> RmailRuns(std::size_t count) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::string> runs;
    for (;;) {
      // Each pass reads the folder from the start; without the clear, files seen before would be
      // counted twice.
      runs.clear();
      for (const auto& e : stdfs::directory_iterator(host_))
        if (e.path().extension() == ".done") runs.push_back(ReadText(e.path()));
      // The count is a minimum, and extra runs are returned too, so a case can notice them. A
      // count of 0 returns after the first look without waiting.
      if (runs.size() >= count || std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Sorted by content, since the file names hold process ids and say nothing about order. The
    // ARGS line comes first, so the run for bob stands before the one for erin.
    std::sort(runs.begin(), runs.end());
    return runs;
  }

  std::vector<std::string> Files(const char* sub) {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(root_ / "mod" / sub))
      names.push_back(e.path().filename().string());
    // Within a pair .DAT sorts before .RCP, which the cases rely on when they index the list.
    std::sort(names.begin(), names.end());
    return names;
  }

  stdfs::path root_, host_;
  std::uint16_t port_ = 0;
  int pid_ = -1;
};

TEST_F(TaylorHost, TwoQueuedMessagesReachRmail) {
  Queue("QORA0001", "alice@gate.example", {"bob@host.example", "carol@host.example"},
        "Subject: first\r\n\r\nHello Bob and Carol.\r\n");
  Queue("QORA0002", "dave@gate.example", {"erin@host.example"}, "Subject: second\r\n\r\nHi Erin.\r\n");
  std::string log = Call(Settings("gatenode", "gatepass"));

  std::vector<std::string> runs = RmailRuns(2);
  ASSERT_EQ(runs.size(), 2u) << log << ReadText(host_ / "Log");
  // Both recipients arrive as arguments of one rmail run, not as two runs. The check stops after
  // the sender's address because the date that follows changes; the next check picks up again at "
  // GMT".
  EXPECT_EQ(runs[0].rfind("ARGS: bob@host.example carol@host.example\nFrom alice@gate.example ", 0), 0u)
      << runs[0];
  EXPECT_NE(runs[0].find(" GMT\nSubject: first\r\n\r\nHello Bob and Carol.\r\n"), std::string::npos);
  EXPECT_EQ(runs[1].rfind("ARGS: erin@host.example\nFrom dave@gate.example ", 0), 0u) << runs[1];
  EXPECT_NE(runs[1].find("Hi Erin.\r\n"), std::string::npos);
  // Delivered pairs must be gone from OUT, or the next call would send them again.
  EXPECT_TRUE(Files("OUT").empty());
  EXPECT_NE(log.find("The receiving side sad, that the file was ok."), std::string::npos);
  EXPECT_NE(log.find("UUCP session ready."), std::string::npos);
  EXPECT_EQ(log.find("gatepass"), std::string::npos) << "the password reached the log";
}

TEST_F(TaylorHost, MessageQueuedAtTheHostArrivesAsInboundPair) {
  // uux at the host queues "rmail" for us; it leaves with our call.
  std::string letter = "Subject: from the host\n\nA letter for the gateway.\n";
  WriteText(root_ / "letter.txt", letter);
  // With -r uux only queues the job and does not start a call, so the letter waits for the
  // gateway's own call. With -p it takes the letter from standard input as input for rmail.
  kernel::ProcessResult r = kernel::RunProcess(
      {"/bin/sh", "-c",
       std::string(kUux) + " -I " + (host_ / "config").string() +
           " -r -p 'gatenode!rmail' frank@gate.example grace@gate.example < " +
           (root_ / "letter.txt").string()},
      20000);
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0);

  std::string log = Call(Settings("gatenode", "gatepass"));
  std::vector<std::string> in = Files("IN");
  ASSERT_EQ(in.size(), 2u) << log << ReadText(host_ / "Log");
  EXPECT_EQ(in[0].substr(in[0].size() - 4), ".DAT");
  // Both files must share a base name, as that is what makes them a pair.
  EXPECT_EQ(in[1], in[0].substr(0, in[0].size() - 4) + ".RCP");
  // The To lines come from the arguments given to rmail, not from the letter, which has no To
  // header.
  EXPECT_EQ(ReadText(root_ / "mod" / "IN" / in[1]),
            "From: <uucp>\r\nTo: <frank@gate.example>\r\nTo: <grace@gate.example>\r\n");
  std::string data = ReadText(root_ / "mod" / "IN" / in[0]);
  EXPECT_NE(data.find(letter), std::string::npos) << data;
}

TEST_F(TaylorHost, RefusedLoginsLeaveTheQueue) {
  struct Case {
    const char* what;
    const char* node;
    const char* password;
    const char* line;
  } cases[] = {
      {"wrong password", "gatenode", "nottheone", "Error receiving 'SHere' string, closing UUCP session."},
      {"unknown node", "strangers", "gatepass", "You are probably using wrong login name."},
  };
  // Queued once for both cases: the pair has to survive the first refused call to be there for the
  // second.
  Queue("QORB0001", "alice@gate.example", {"bob@host.example"}, "Subject: x\r\n\r\nbody\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with an empty log, so a line left by the previous call cannot satisfy the
    // checks.
    stdfs::remove(root_ / "mod" / "QOR3NIMB.LOG");
    std::string log = Call(Settings(c.node, c.password));
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    // The ready line is expected after a refusal too: a failed call ends in the same idle state as
    // a good one.
    EXPECT_NE(log.find("UUCP session ready."), std::string::npos);
    EXPECT_EQ(Files("OUT"), (std::vector<std::string>{"QORB0001.DAT", "QORB0001.RCP"}));
    EXPECT_TRUE(Files("IN").empty());
  }
  EXPECT_TRUE(RmailRuns(0).empty());
}

}  // namespace
}  // namespace qor::transports::uucp
