// smtpsend against real receiving servers and a real name server. Each case
// runs in a private network namespace, so every server can listen on
// 127.0.0.x:25 and the sender asks port 53 of 127.0.0.1 without touching the
// machine's own network or resolver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

namespace fsys = std::filesystem;
namespace kernel = qor::platform::kernel;

// Where the program and this folder are: the build's own paths.
const std::string kBinDir = SMTPSEND_BIN_DIR;
// Run passes this folder to the case script, whose own netns_case.sh lives here too.
const std::string kPeerDir = SMTPSEND_PEER_DIR;

// A file that cannot be opened gives an empty string, not an error, so a failed find on the result
// can also mean that the file is missing. Binary mode keeps the CR LF pairs that the cases
// compare.
std::string ReadAll(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The unnamed stream is closed at the end of the statement, so the text is on disk before the
// caller goes on. An existing file is replaced.
void WriteAll(const fsys::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Files in a directory whose names start with prefix and end with suffix.
std::vector<fsys::path> Files(const fsys::path& dir, const std::string& prefix,
                              const std::string& suffix = "") {
  std::vector<fsys::path> out;
  // With an error code, a directory that cannot be opened gives the end iterator, so a missing
  // folder yields an empty list instead of an exception.
  std::error_code ec;
  for (const auto& e : fsys::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    // The size test must come before the subtraction: for the name "M1" and the suffix ".RCP", 2 -
    // 4 would wrap round to a huge unsigned offset. The match is case-sensitive.
    if (n.rfind(prefix, 0) == 0 && n.size() >= suffix.size() &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(e.path());
    }
  }
  // Directory order is unspecified; sorting lets the cases index the result and compare it with a
  // fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
  // found twice in "aaa".
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The namespace flags that work here: plain as root, with a user namespace
// otherwise; empty when none can be made.
const std::vector<std::string>& UnshareArgs() {
  // The probe runs once per process, on the first call; SetUp and Run then share the stored
  // result.
  static const std::vector<std::string> args = [] {
    for (std::vector<std::string> a : {std::vector<std::string>{"unshare", "-nm"},
                                       std::vector<std::string>{"unshare", "-rnm"}}) {
      std::vector<std::string> probe = a;
      // Bringing up the loopback device shows that the namespace is usable and not merely created,
      // since the cases' servers need loopback addresses.
      probe.insert(probe.end(), {"ip", "link", "set", "lo", "up"});
      kernel::ProcessResult r = kernel::RunProcess(probe, 20000);
      if (r.started && !r.timedOut && r.exitCode == 0) return a;
    }
    return std::vector<std::string>{};
  }();
  return args;
}

// Each case has a directory of its own, which is both the sender's working folder and the place
// where the servers leave what they received. Settings and Queue fill it, Run starts the programs
// and returns when the script has ended, and the checks then read the files left behind. Whatever
// the sender must find at its start has to be written before Run.
class SenderCase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (UnshareArgs().empty()) {
      GTEST_SKIP() << "private network namespaces cannot be made here (unshare -nm and "
                      "unshare -rnm both failed); the sender's peer cases need one";
    }
    // Two random numbers in the name keep cases that run side by side out of each other's folders.
    std::random_device rd;
    dir_ = fsys::temp_directory_path() /
           ("smtpsend-peer-" + std::to_string(rd()) + std::to_string(rd()));
    fsys::create_directories(dir_ / "OUT");
    fsys::create_directories(dir_ / "IN");
  }
  void TearDown() override {
    std::error_code ec;
    // A failed case keeps its folder so that the log and the mail files can be looked at. The path
    // is still empty when SetUp skipped before choosing one.
    if (!dir_.empty() && !HasFailure()) fsys::remove_all(dir_, ec);
  }

  // The channel's settings: the common keys and the case's own.
  void Settings(const std::string& extra) {
    // DIR points the sender at the case folder, so OUT, IN and SMTPSEND.LOG are found there. The
    // case's own keys are appended as they are, so each needs its own CR LF.
    WriteAll(dir_ / "QORSMTP.INI",
             "[SMTP]\r\nDIR=" + dir_.string() +
                 "\r\nMAILSERVIP=127.0.0.9\r\nLOCALHOST=gate\r\nDOMAIN=example.org\r\n"
                 "DEBUG=5\r\nTIMEOUT=10\r\n" + extra);
  }
  // An outbound pair as the engine writes it: envelope first, then data.
  void Queue(const std::string& base, const std::string& envelope, const std::string& data) {
    WriteAll(dir_ / "OUT" / (base + ".RCP"), envelope);
    WriteAll(dir_ / "OUT" / (base + ".DAT"), data);
  }
  // Runs the case body (bash, see netns_case.sh) in its namespace.
  void Run(const std::string& body) {
    // The change of directory lets the bodies use short relative names such as s2, OUT and
    // peer/msg1.eml. It relies on CASE being set when the body runs.
    WriteAll(dir_ / "body.sh", "cd \"$CASE\"\n" + body);
    // This is a copy, because the shared flag list must stay as probed while the command is
    // appended to it.
    std::vector<std::string> argv = UnshareArgs();
    argv.insert(argv.end(), {"bash", kPeerDir + "/netns_case.sh", dir_.string(), kBinDir,
                             kPeerDir, (dir_ / "body.sh").string()});
    // The limit of 180 seconds lies well above the longest wait in a body, 60 seconds, so a
    // condition that is never met ends inside the script first.
    kernel::ProcessResult r = kernel::RunProcess(argv, 180000);
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    if (r.exitCode == 97) GTEST_SKIP() << "no loopback inside the namespace";
    EXPECT_EQ(r.exitCode, 0) << "case script failed; log:\n" << Log();
  }
  std::string Log() { return ReadAll(dir_ / "SMTPSEND.LOG"); }
  const fsys::path& Dir() const { return dir_; }

 private:
  fsys::path dir_;
};

const char* kEnvelopeHead = "Connect: 127.0.0.9\r\nFROM: <me@gate.example.org>\r\n";

// The preference 20 record is listed before the preference 10 one, so the expected host is not
// simply the first in the list. Both a.test hosts are listening; only the lower number may receive
// the mail.
TEST_F(SenderCase, TwoDomainsReachTheServersOfTheirMxRecordsInPreferenceOrder) {
  Settings("NAMESERVER=127.0.0.1\r\n");
  Queue("M1", std::string(kEnvelopeHead) + "TO: <ann@a.test>\r\nTO: <bob@b.test>\r\n",
        "Subject: two domains\r\n\r\nhello\r\n");
  // A file at a sink is not enough to stop on: the wait also needs the envelope files, whose names
  // contain ".R", to be gone from OUT, as the sender removes them after delivery.
  Run(R"(
dns --mx-host=a.test,mx20.a.test,20 --mx-host=a.test,mx10.a.test,10 \
    --host-record=mx10.a.test,127.0.0.2 --host-record=mx20.a.test,127.0.0.3 \
    --mx-host=b.test,mx.b.test,5 --host-record=mx.b.test,127.0.0.4
sink 127.0.0.2 "$CASE/s2"
sink 127.0.0.3 "$CASE/s3"
sink 127.0.0.4 "$CASE/s4"
start_sender
until_true 60 'ls s2 | grep -q . && ls s4 | grep -q . && ! ls OUT | grep -qi "\.R"'
sleep 0.5
stop_sender
)");
  auto s2 = Files(Dir() / "s2", "");
  auto s3 = Files(Dir() / "s3", "");
  auto s4 = Files(Dir() / "s4", "");
  // The fatal form guards the s2[0] and s4[0] accesses below.
  ASSERT_EQ(s2.size(), 1u) << Log();
  EXPECT_TRUE(s3.empty()) << "the preference 20 host took mail";
  ASSERT_EQ(s4.size(), 1u) << Log();
  std::string a = ReadAll(s2[0]);
  std::string b = ReadAll(s4[0]);
  EXPECT_NE(a.find("X-Rcpt-Args: <ann@a.test>"), std::string::npos) << a;
  EXPECT_EQ(a.find("bob@b.test"), std::string::npos) << a;
  EXPECT_NE(b.find("X-Rcpt-Args: <bob@b.test>"), std::string::npos) << b;
  EXPECT_NE(b.find("X-Mail-Args: <me@gate.example.org>"), std::string::npos) << b;
  // The greeting name is LOCALHOST and DOMAIN from the settings joined by a dot: gate and
  // example.org.
  EXPECT_NE(b.find("X-Helo-Args: gate.example.org"), std::string::npos) << b;
  EXPECT_NE(Log().find("MX lookup for domain a.test"), std::string::npos);
  // Both domain files are delivered and gone; only the shared data file
  // waits for the next pass's orphan sweep.
  EXPECT_EQ(Files(Dir() / "OUT", "M1"), std::vector<fsys::path>{Dir() / "OUT" / "M1.DAT"});
  EXPECT_TRUE(Files(Dir() / "IN", "").empty());
}

TEST_F(SenderCase, FirstHostRefusesTheConnectionAndTheSecondTakesIt) {
  Settings("");
  Queue("M1", "Connect: 127.0.0.2 127.0.0.3\r\nFROM: <me@gate.example.org>\r\nTO: <ann@a.test>\r\n",
        "Subject: second host\r\n\r\nhello\r\n");
  Run(R"(
sink 127.0.0.3 "$CASE/s3"
start_sender
until_true 30 'ls s3 | grep -q . && ! ls OUT | grep -qi "\.R"'
stop_sender
)");
  ASSERT_EQ(Files(Dir() / "s3", "").size(), 1u) << Log();
  std::string log = Log();
  // 10061 is the Winsock number for a refused connection; the log uses it on this platform as
  // well.
  EXPECT_NE(log.find("Connect error (10061), trying different server"), std::string::npos) << log;
  // The smaller offset is the earlier log line. If the first text were missing, find would give
  // npos, the largest value, and the check would fail.
  EXPECT_LT(log.find("Trying to connect to server 127.0.0.2"),
            log.find("Trying to connect to server 127.0.0.3"));
  EXPECT_TRUE(Files(Dir() / "IN", "").empty());
}

// One of two recipients is refused with a permanent error. The whole message then goes back to the
// sender, including the recipient that the server would have taken.
TEST_F(SenderCase, A550BouncesAtOnceAndTheBounceQuotesIt) {
  Settings("");
  Queue("M1",
        "Connect: 127.0.0.2\r\nFROM: <me@gate.example.org>\r\nTO: <good@x.test>\r\nTO: <bad@x.test>\r\n",
        "Received: by engine\r\nMessage-Id: <1@gate>\r\nSubject: Quarterly\r\n\r\nthe body\r\n");
  Run(R"(
py_peer 127.0.0.2 "$CASE/peer" --reject-rcpt bad@x.test
start_sender
until_true 30 'ls IN | grep -q "RET_.*\.DAT"'
stop_sender
)");
  auto rcp = Files(Dir() / "IN", "RET_", ".RCP");
  auto dat = Files(Dir() / "IN", "RET_", ".DAT");
  ASSERT_EQ(rcp.size(), 1u) << Log();
  ASSERT_EQ(dat.size(), 1u);
  // The bounce has the empty sender, which marks it as a message that must not be bounced in turn.
  EXPECT_EQ(ReadAll(rcp[0]), "From: <>\r\nTo: <me@gate.example.org>\r\n");
  std::string bounce = ReadAll(dat[0]);
  // The error comes first, then both recipients, then the Subject. The Received and Message-Id
  // lines that precede the Subject in the queued data do not appear between them.
  EXPECT_NE(bounce.find("Error: 550 5.1.1 <bad@x.test>: Recipient address rejected\r\n"
                        "TO: <good@x.test>\r\nTO: <bad@x.test>\r\nSubject: Quarterly\r\n"),
            std::string::npos)
      << bounce;
  EXPECT_NE(bounce.find("######## Mail body #########\r\n\r\n\r\nthe body\r\n"), std::string::npos);
  EXPECT_TRUE(Files(Dir() / "peer", "msg").empty()) << "one refused recipient stops all";
  EXPECT_EQ(Count(Log(), "Connected to server"), 1) << "a 5xx is not retried";
}

// The queued message already has the empty sender. No file is expected in IN, so the script waits
// for the envelope to leave OUT instead.
TEST_F(SenderCase, ABounceThatIsRefusedIsRemovedWithoutAnotherBounce) {
  Settings("");
  Queue("M1", "Connect: 127.0.0.2\r\nFROM: <>\r\nTO: <bad@x.test>\r\n",
        "From: <>\r\nDate: x\r\nSubject: Delivery failure!\r\n\r\nbody\r\n");
  Run(R"(
py_peer 127.0.0.2 "$CASE/peer" --reject-rcpt bad@x.test
start_sender
until_true 30 '! ls OUT | grep -qi "\.R"'
stop_sender
)");
  EXPECT_TRUE(Files(Dir() / "IN", "").empty()) << "a bounce of a bounce was written";
  EXPECT_TRUE(Files(Dir() / "OUT", "M1.R").empty()) << Log();
  EXPECT_NE(Log().find("Message from <> not delivered, removed without bounce: 550 5.1.1"),
            std::string::npos)
      << Log();
}

// The sink refuses MAIL with a temporary error. The reply quoted in the bounce is a 450, in the
// same 4xx class as the number in the case's name.
TEST_F(SenderCase, A451IsRetriedAndThenBounced) {
  Settings("SENDRETRIES=2\r\n");
  Queue("M1", "Connect: 127.0.0.2\r\nFROM: <me@gate.example.org>\r\nTO: <ann@a.test>\r\n",
        "Subject: later\r\n\r\nbody\r\n");
  // The N key ends each 300-second wait between the passes.
  Run(R"(
sink 127.0.0.2 "$CASE/s2" -r MAIL
start_sender keys
until_true 60 'ls IN | grep -q "RET_.*\.DAT"'
stop_sender
)");
  auto dat = Files(Dir() / "IN", "RET_", ".DAT");
  ASSERT_EQ(dat.size(), 1u) << Log();
  std::string bounce = ReadAll(dat[0]);
  EXPECT_NE(bounce.find("Error: Temporary error, try again later.\r\nSMTP error: 450 4.3.0 Error: "
                        "command failed\r\nTO: <ann@a.test>\r\n"),
            std::string::npos)
      << bounce;
  std::string log = Log();
  // Two connections with SENDRETRIES=2 show that the setting counts all attempts, not the extra
  // ones after the first.
  EXPECT_EQ(Count(log, "Connected to server"), 2) << log;
  EXPECT_EQ(Count(log, "Waiting before trying to send again"), 2) << log;
  EXPECT_TRUE(Files(Dir() / "s2", "").empty());
}

TEST_F(SenderCase, ABodyWithALoneDotAndAnSmtpCommandArrivesWhole) {
  Settings("");
  // A line with a lone dot ends the mail data in SMTP, so the sender must double leading dots and
  // the server must strip one. Without that, the text after the dot would be read as commands, and
  // "..two dots" would lose a dot. The bare LF is the one thing that changes: it arrives as CR LF.
  const std::string body =
      "Subject: dots\r\n\r\nfirst\r\n.\r\nRCPT TO:<x@y>\r\n..two dots\r\nbare lf\nlast\r\n";
  Queue("M1", "Connect: 127.0.0.2\r\nFROM: <me@gate.example.org>\r\nTO: <ann@a.test>\r\n", body);
  Run(R"(
py_peer 127.0.0.2 "$CASE/peer"
start_sender
until_true 30 'test -e peer/msg1.eml && ! ls OUT | grep -qi "\.R"'
stop_sender
)");
  ASSERT_TRUE(fsys::exists(Dir() / "peer" / "msg1.eml")) << Log();
  EXPECT_EQ(ReadAll(Dir() / "peer" / "msg1.eml"),
            "Subject: dots\r\n\r\nfirst\r\n.\r\nRCPT TO:<x@y>\r\n..two dots\r\nbare lf\r\nlast\r\n");
  // One MAIL and one RCPT show that the "RCPT TO:<x@y>" line stayed text and added no recipient.
  EXPECT_EQ(ReadAll(Dir() / "peer" / "msg1.env"), "MAIL me@gate.example.org\nRCPT ann@a.test\n");
}

TEST_F(SenderCase, EtrnReachesTheServerAfterN) {
  // FINGERINT=0: never due by the clock, only on the key.
  Settings("FINGERHOST=127.0.0.2\r\nFINGERCMD=ETRN gate.example.org\r\nFINGERPORT=25\r\nFINGERINT=0\r\n");
  // QUIT is the last command of a run, so once it is in the log the whole first run can be
  // compared.
  Run(R"(
py_peer 127.0.0.2 "$CASE/peer"
start_sender keys
until_true 30 'grep -q QUIT peer/commands.log 2>/dev/null'
stop_sender
)");
  // The first run; an N typed before the stop may start another after it.
  const std::string run = "EHLO gate.example.org\nETRN gate.example.org\nQUIT\n";
  std::string commands = ReadAll(Dir() / "peer" / "commands.log");
  // Only the start is compared, because a second run may follow. A log shorter than the expected
  // text gives a shorter string and a plain mismatch.
  EXPECT_EQ(commands.substr(0, run.size()), run) << Log();
  EXPECT_NE(Log().find("Fingerd host 127.0.0.2"), std::string::npos);
}

}  // namespace
