// sitedesk as a process on loopback: curl and socat as its browsers, its
// console keys through a pipe, its end by signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"

namespace {

namespace stdfs = std::filesystem;
namespace kernel = qor::platform::kernel;
namespace net = qor::platform::net;
namespace clk = qor::platform::clock;

std::string Read(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const stdfs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::uint16_t FreePort() {
  int err = 0;
  net::Socket s = net::Listen({0x7f000001, 0}, 1, &err);
  return s.Local().port;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

struct Shell {
  int exitCode = -1;
  std::string output;
};

class SitedeskPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    dir_ = stdfs::temp_directory_path() /
           ("sitedesk_peer_" + std::to_string(kernel::ProcessId()) + "_" + std::to_string(n++));
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_ / "GATES");
    port_ = FreePort();
    ASSERT_EQ(kernel::RunProcess({"mkfifo", (dir_ / "keys").string()}, 10000).exitCode, 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      Keys("q");
      int code = -1;
      if (!kernel::WaitProcess(pid_, 30000, &code)) {
        kernel::KillProcess(pid_);
        ADD_FAILURE() << "sitedesk did not end on its q key";
      }
    }
    if (keys_ != nullptr) std::fclose(keys_);
    stdfs::remove_all(dir_);
  }

  void WriteIni(const std::string& lines) {
    WriteFile(dir_ / "QOR3.INI", "[WWWService]\r\nPORT=" + std::to_string(port_) + "\r\n" + lines);
  }
  // Starts sitedesk on the gateway directory (none: as its current one) with
  // its keys from the pipe; waits for its start line when asked.
  void Launch(bool withArgument = true) {
    std::string bin = kernel::GetEnv("QOR_BIN_DIR").value_or(".") + "/sitedesk";
    pid_ = kernel::StartProcess(
        {"sh", "-c",
         "cd " + Quote(dir_.string()) + " && exec env QOR_SITEDESK_BIND=127.0.0.1 " + Quote(bin) +
             (withArgument ? " " + Quote(dir_.string()) : std::string()) + " <" + Quote((dir_ / "keys").string()) +
             " >" + Quote((dir_ / "console.txt").string()) + " 2>&1"});
    ASSERT_GT(pid_, 0);
    // Opening the pipe's other end lets the shell's redirection go on.
    keys_ = std::fopen((dir_ / "keys").string().c_str(), "w");
    ASSERT_NE(keys_, nullptr);
  }
  void Start(bool withArgument = true) {
    Launch(withArgument);
    ASSERT_TRUE(WaitFor("Program started. Press 'q' to quit")) << Console();
  }
  bool WaitFor(const std::string& text, int times = 1, const char* where = "GATES/SITEDESK.LOG") {
    for (int i = 0; i < 1200; ++i) {
      if (Count(Read(dir_ / where), text) >= times) return true;
      clk::Sleep(25);
    }
    return false;
  }
  void Keys(const std::string& keys) {
    if (keys_ == nullptr) return;
    std::fputs(keys.c_str(), keys_);
    std::fflush(keys_);
  }
  int WaitEnd() {
    int code = -1;
    EXPECT_TRUE(kernel::WaitProcess(pid_, 30000, &code));
    pid_ = -1;
    return code;
  }
  Shell Run(const std::string& command) {
    stdfs::path out = dir_ / "shell.txt";
    kernel::ProcessResult r =
        kernel::RunProcess({"sh", "-c", "(" + command + ") >" + Quote(out.string()) + " 2>&1 </dev/null"}, 120000);
    return {r.exitCode, Read(out)};
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string Log() const { return Read(dir_ / "GATES/SITEDESK.LOG"); }
  std::string Console() const { return Read(dir_ / "console.txt"); }
  net::Socket Connect() {
    int err = 0;
    return net::Connect({0x7f000001, port_}, 5000, &err);
  }

  stdfs::path dir_;
  std::uint16_t port_ = 0;
  int pid_ = -1;
  std::FILE* keys_ = nullptr;
};

TEST_F(SitedeskPeer, TestPageBytesAsCurlSeesThem) {
  WriteIni("LOGIN=admin\r\nPW=secret\r\n");
  Start();
  Shell r = Run("curl -si " + Url("/test"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output,
            "HTTP/1.0 404 \r\nContent-type:text/html; charset=windows-1252\r\n\r\n"
            "<HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>The requested function test "
            "was not found on this server.<P></BODY>");
  EXPECT_NE(Log().find("[127.0.0.1] connected, wanted page:/test\r\n"), std::string::npos);
}

TEST_F(SitedeskPeer, WithoutArgumentTheCurrentDirectoryIsTheGateway) {
  WriteIni("");
  Start(false);
  std::string log = Log();
  EXPECT_NE(log.find("Warning: no admin user defined in QOR.INI\r\n"), std::string::npos);
  EXPECT_NE(log.find("Warning: no admin password defined in QOR.INI\r\n"), std::string::npos);
  // Every line ends with exactly one CR LF.
  EXPECT_EQ(Count(log, "\n"), Count(log, "\r\n"));
  EXPECT_EQ(Count(log, "\r\n\r\n"), 0);
}

class SitedeskSignal : public SitedeskPeer, public ::testing::WithParamInterface<const char*> {};

TEST_P(SitedeskSignal, EndsInOrder) {
  WriteIni("");
  Start();
  ASSERT_EQ(kernel::RunProcess({"kill", std::string("-") + GetParam(), std::to_string(pid_)}, 10000).exitCode, 0);
  EXPECT_EQ(WaitEnd(), 0);
  std::string log = Log();
  ASSERT_GE(log.size(), 20u);
  EXPECT_EQ(log.substr(log.size() - 20), "Program terminated\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, SitedeskSignal, ::testing::Values("INT", "TERM"));

TEST_F(SitedeskPeer, BusyPortEndsByError) {
  int err = 0;
  net::Socket holder = net::Listen({0x7f000001, port_}, 1, &err);
  ASSERT_TRUE(holder.IsOpen());
  WriteIni("");
  Launch();
  EXPECT_EQ(WaitEnd(), 1);
  std::string log = Log();
  EXPECT_NE(log.find("Socket Bind Failed, error: 10048\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("The port number may already be in use.\r\n"), std::string::npos);
  EXPECT_NE(log.find("Error creating net connection\r\n"), std::string::npos);
  EXPECT_NE(log.find("Program ended by error\r\n"), std::string::npos);
}

TEST_F(SitedeskPeer, HeaderWithoutColonGetsNoReply) {
  WriteIni("");
  Start();
  Shell r = Run("printf 'GET /users HTTP/1.0\\r\\nNoColonHere\\r\\n\\r\\n' | socat -t 5 - TCP:127.0.0.1:" +
                std::to_string(port_));
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(WaitFor("A invalide header!!"));
  EXPECT_TRUE(WaitFor("Thread 0 ended by error"));
}

// Thirteen clients that send a byte a second never finish a request; they
// wait at the door without a slot, so a fourteenth is answered, and each is
// dropped HEADTIMEOUT seconds after its accept.
TEST_F(SitedeskPeer, TricklingClientsCannotHoldTheServer) {
  WriteIni("TIMEOUT=3\r\nHEADTIMEOUT=2\r\n");
  Start();
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 13; ++i) {
    clients.emplace_back([&] {
      net::Socket s = Connect();
      std::string wire = "GET /users HTTP/1.0\r\nX-Slow: " + std::string(100, 'a');
      for (std::size_t k = 0; k < wire.size() && !stop; ++k) {
        if (s.SendBytes(&wire[k], 1) != 0) break;
        for (int w = 0; w < 20 && !stop; ++w) clk::Sleep(50);
      }
    });
    clk::Sleep(30);   // the listen backlog holds only five
  }
  clk::Sleep(300);
  const std::int64_t start = clk::MonotonicMillis();
  Shell r = Run("curl -si --max-time 60 " + Url("/test"));
  const std::int64_t took = clk::MonotonicMillis() - start;
  EXPECT_EQ(r.output.substr(0, 13), "HTTP/1.0 404 ") << r.output;
  EXPECT_LT(took, 20000);
  EXPECT_TRUE(WaitFor("Timeout when requesting HTTP Header!", 13));
  stop = true;
  for (std::thread& t : clients) t.join();
}

TEST_F(SitedeskPeer, FailedRequestsLeaveNoBusySlot) {
  WriteIni("TIMEOUT=5\r\n");
  Start();
  const char* kinds[] = {"GET / HTTP/1.0\r\nno colon\r\n\r\n", "BREW / HTTP/1.0\r\n\r\n", "GET / HT", ""};
  for (int i = 0; i < 50; ++i) {
    net::Socket s = Connect();
    ASSERT_TRUE(s.IsOpen());
    std::string wire = kinds[i % 4];
    if (!wire.empty()) s.SendAll(wire);
    if (i % 4 >= 2) continue;   // the client goes away mid-request
    char c;
    EXPECT_EQ(s.WaitReadable(10000), 1);
    EXPECT_EQ(s.Receive(&c, 1), 0);   // closed without a reply
  }
  // The requests whose head came whole reached a slot and ended there; the
  // others never had one.
  ASSERT_TRUE(WaitFor("Thread", 13));
  clk::Sleep(500);
  Keys("U");
  ASSERT_TRUE(WaitFor("Used threads:\n", 1, "console.txt"));
  clk::Sleep(200);
  std::string console = Console();
  std::string after = console.substr(console.rfind("Used threads:\n") + 14);
  EXPECT_EQ(after.find("   Thread "), std::string::npos) << after;
}

TEST_F(SitedeskPeer, SecretsStayOutOfTheTrace) {
  WriteIni("LOGIN=admin\r\nPW=secret\r\nDEBUG=3\r\n");
  Start();
  Run("curl -s -u admin:secret " + Url("/admin/users"));
  Run("curl -s -u admin:secret -d 'OLDPASSWD=old1pw&NEWPASSWD1=hunter2&NEWPASSWD2=hunter2' " +
      Url("/admin/user1/changepasswd"));
  ASSERT_TRUE(WaitFor("POST Body["));
  std::string log = Log();
  EXPECT_NE(log.find("Value[*] "), std::string::npos);
  EXPECT_NE(log.find("OLDPASSWD=*&NEWPASSWD1=*&NEWPASSWD2=*"), std::string::npos);
  for (const char* secret : {"secret", "YWRtaW46c2VjcmV0", "hunter2", "old1pw"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_EQ(Console().find(secret), std::string::npos) << secret;
  }
}

TEST_F(SitedeskPeer, ReadKeyTakesAChangedDebug) {
  WriteIni("DEBUG=0\r\n");
  Start();
  Keys("i");
  ASSERT_TRUE(WaitFor("Debug:          0\n", 1, "console.txt")) << Console();
  WriteIni("DEBUG=2\r\n");
  Keys("R");
  ASSERT_TRUE(WaitFor("Reading QOR.INI\n", 1, "console.txt"));
  Keys("I");
  EXPECT_TRUE(WaitFor("Debug:          2\n", 1, "console.txt")) << Console();
  EXPECT_EQ(Log().find("Debug:"), std::string::npos);   // the key texts go to the console only
}

// The resident memory of a process in kB, from the kernel's status file.
long ResidentKb(int pid) {
  std::istringstream in(Read("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// 200 clients that connect and send nothing, or one byte a second, for
// several seconds, renewed as the server drops them: a real request beside
// them is answered at once, and the server's memory stays where it was.
TEST_F(SitedeskPeer, TwoHundredSlowClientsDelayNoRealRequest) {
  WriteIni("HEADTIMEOUT=3\r\n");
  Start();
  std::atomic<bool> stop{false};
  std::thread crowd([&] {
    std::vector<net::Socket> slow(200);
    std::vector<std::size_t> sent(slow.size(), 0);
    const std::string wire = "GET /users HTTP/1.0\r\nX-Slow: " + std::string(200, 'a');
    while (!stop) {
      for (std::size_t i = 0; i < slow.size() && !stop; ++i) {
        // Dropped by the server (or never connected): connect again.
        if (!slow[i].IsOpen() || slow[i].WaitReadable(0) != 0) {
          slow[i] = Connect();
          sent[i] = 0;
        }
        if (i % 2 == 1 && slow[i].IsOpen() && sent[i] < wire.size()) slow[i].SendBytes(&wire[sent[i]++], 1);
      }
      for (int w = 0; w < 10 && !stop; ++w) clk::Sleep(100);
    }
  });
  clk::Sleep(1500);
  const long before = ResidentKb(pid_);
  std::int64_t slowest = 0;
  for (int round = 0; round < 8; ++round) {
    const std::int64_t start = clk::MonotonicMillis();
    Shell r = Run("curl -s -o /dev/null -w '%{http_code}' --max-time 60 " + Url("/users"));
    const std::int64_t took = clk::MonotonicMillis() - start;
    slowest = std::max(slowest, took);
    EXPECT_EQ(r.output, "200") << round;
    clk::Sleep(700);
  }
  const long after = ResidentKb(pid_);
  stop = true;
  crowd.join();
  std::printf("slowest real request beside 200 slow clients: %lld ms; resident memory %ld kB before, %ld kB after\n",
              static_cast<long long>(slowest), before, after);
  // Generous bounds on a loaded machine; the figures above are the measure.
  EXPECT_LT(slowest, 5000);
  EXPECT_GT(before, 0);
  EXPECT_LT(after - before, 20 * 1024);
  EXPECT_TRUE(WaitFor("Timeout when requesting HTTP Header!", 10));
}

// After five wrong passwords from one address its guesses wait longer and
// longer, at the door: the public pages and other addresses go on at once,
// and every failure is logged with the address and login, never the password.
TEST_F(SitedeskPeer, PasswordGuessesSlowDownAfterFive) {
  WriteIni("LOGIN=admin\r\nPW=secret\r\n");
  Start();
  const std::string guess = "curl -s -o /dev/null -w '%{http_code} ' --max-time 40 ";
  Shell first = Run("for i in 1 2 3 4 5; do " + guess + "-u admin:wrong$i " + Url("/admin/surveillance") + "; done");
  EXPECT_EQ(first.output, "401 401 401 401 401 ");
  // Twenty guesses at once, and one after another for twelve seconds.
  const std::int64_t start = clk::MonotonicMillis();
  std::thread burst([&] {
    Run("for i in $(seq 1 20); do " + guess + "-u admin:burst$i " + Url("/admin/surveillance") + " & done; wait");
  });
  clk::Sleep(300);
  const std::int64_t t0 = clk::MonotonicMillis();
  Shell open = Run("curl -s -o /dev/null -w '%{http_code}' --max-time 20 " + Url("/users"));
  const std::int64_t publicTook = clk::MonotonicMillis() - t0;
  Shell other = Run("curl -s -o /dev/null -w '%{http_code}' --max-time 20 --interface 127.0.0.2 -u admin:secret " +
                    Url("/admin/surveillance"));
  const std::int64_t otherTook = clk::MonotonicMillis() - t0;
  EXPECT_EQ(open.output, "200");
  EXPECT_EQ(other.output, "200");
  EXPECT_LT(publicTook, 3000);
  EXPECT_LT(otherTook, 6000);
  for (int i = 0; i < 400 && clk::MonotonicMillis() - start < 12000; ++i) clk::Sleep(25);
  const int answered = Count(Log(), "failed login as \"admin\"") - 5;
  std::printf("guesses answered in the 12 s after the first five: %d\n", answered);
  // 2 s, 4 s, 8 s: three at most; before, hundreds.
  EXPECT_LE(answered, 4);
  EXPECT_GE(answered, 1);
  Keys("q");
  burst.join();
  WaitEnd();
  const std::string log = Log();
  EXPECT_NE(log.find("[127.0.0.1] failed login as \"admin\" for /admin/surveillance"), std::string::npos);
  for (const char* secret : {"wrong1", "burst1", "secret"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(SitedeskPeer, WithoutPwTheAdministratorsPagesAreClosed) {
  WriteIni("LOGIN=admin\r\n");
  Start();
  EXPECT_NE(Log().find("The administrator's pages are closed until PW is set"), std::string::npos);
  Shell r = Run("curl -s -o /dev/null -w '%{http_code}' -u admin: " + Url("/admin/surveillance"));
  EXPECT_EQ(r.output, "401");
}

}  // namespace
