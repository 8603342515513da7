/*
 * Runs whole UUCP calls through CUUCPSession and a TCP link against a fake host whose side of the
 * talk each test scripts, then compares the log, the files left in IN and OUT and the answers the
 * host collected. The plain name and text functions are checked first from tables, without a call.
 * The Session fixture holds the settings, log and scratch directory that Call hands to the link
 * and session, so a test changes settings and queues files before Call and looks at results after
 * it. A second fixture adds a simulated dial-up line in front of the same call.
 */
#include "transports/uucp/session.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fs/fs.h"
#include "platform/ras/ras.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"
#include "transports/common/ras_share.h"
#include "transports/uucp/testing/fake_host.h"
#include "transports/uucp/testing/memory_link.h"

namespace qor::transports::uucp {
namespace {

namespace fs = platform::fs;
using testing::FakeHost;
using testing::HostConn;
using testing::LineLog;

// The whole file; "" when it is missing.
std::string ReadText(const std::string& path) {
  std::string text;
  fs::ReadFile(path, &text);
  return text;
}

// A failed ASSERT here leaves only this helper: the test is marked as failed but its body goes on.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_EQ(fs::WriteFileAtomic(path, text), fs::kOk) << path;
}

// QORABCDE.DAT loses its extension and then QORA, which leaves BCDE behind the node name cut to
// gateway0. AB.DAT has fewer than 4 characters before the extension, so its id is the node part
// alone.
TEST(UucpNames, JobIds) {
  struct Case {
    const char* node;
    const char* name;
    const char* id;
  } cases[] = {
      {"gateway01", "QORABCDE.DAT", "gateway0BCDE"},
      {"gw", "QOR12345.dat", "gw2345"},
      {"gateway01", "AB.DAT", "gateway0"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeJobId(c.node, c.name), c.id) << c.name;
}

// Slash, backslash and colon each end a directory part, and only what follows the last of them
// counts. The prefix goes next, and the check for "." and ".." must come after that: "D..." turns
// into ".." only once its "D." is gone. The literal "D.a\x01" "b\x7f" is written in two pieces
// because the hex escape would otherwise take the b as a further digit.
TEST(UucpNames, HostNamesStayPlainFileNames) {
  struct Case {
    const char* host;
    bool ok;
    const char* name;
    bool execute;
  } cases[] = {
      {"D.hostnodeB0001", true, "hostnodeB0001", false},
      {"X.hostnodeX0001", true, "hostnodeX0001", true},
      {"/var/spool/uucp/D.abc", true, "abc", false},
      {"..\\..\\X.evil", true, "evil", true},
      {"C:D.drive", true, "drive", false},
      {"plain", true, "plain", false},
      {"D.a\x01" "b\x7f", true, "a_b_", false},
      {"X.\x1b[2Jx\r\n", true, "_[2Jx__", true},
      {"..", false, "", false},
      {"D...", false, "", false},
      {"dir/", false, "", false},
      {"", false, "", false},
  };
  for (const Case& c : cases) {
    HostFileName n;
    EXPECT_EQ(StripFilePrefix(c.host, &n), c.ok) << c.host;
    // A refused name promises nothing about the contents of n, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(n.name, c.name) << c.host;
    EXPECT_EQ(n.execute, c.execute) << c.host;
  }
}

// The prefix picks the base: 0x200 is 2 * 256 = 512, 0777 is octal and gives 7 * 64 + 7 * 8 + 7 =
// 511, and 1500 is decimal. Blanks in front of the number are skipped.
TEST(UucpNames, OffsetsAndRecipients) {
  EXPECT_EQ(ParseOffset(" 0x200"), 512);
  EXPECT_EQ(ParseOffset("0X1f"), 31);
  EXPECT_EQ(ParseOffset("0777"), 511);
  EXPECT_EQ(ParseOffset("1500"), 1500);
  EXPECT_EQ(ParseOffset(""), 0);
  EXPECT_EQ(ParseRmailRecipients("  a@x   b@y c "), (std::vector<std::string>{"a@x", "b@y", "c"}));
}

// The recipient %s@y must come out unchanged, which fails if the text ever serves as a format
// string. The date is 28 characters long and right-aligned in a field of 40, so 12 blanks stand
// before it in addition to the one after the sender.
TEST(UucpJobFiles, ExecuteFileAndFromLine) {
  EXPECT_EQ(BuildExecuteFile("alice", "gatenode", "gatenode0001", {"bob@x", "%s@y"}),
            "R alice gatenode\nU alice gatenode\nF D.gatenode0001r\nI D.gatenode0001r\nZ\n"
            "C rmail bob@x %s@y\n");
  std::string date = "Sun 27 Dec 2026 14:05:09 GMT";
  EXPECT_EQ(BuildFromLine("alice@gate", date),
            "From alice@gate " + std::string(40 - date.size(), ' ') + date + "\n");
}

class Session : public ::testing::Test {
 protected:
  // The chat waits for "ogin:" and "word:", the tails of the prompts that Login sends, and answers
  // with userId1 and pw1 in place of $u1 and $p1. Login compares both lines exactly, so these
  // values and the ones there have to change together.
  void SetUp() override {
    ASSERT_EQ(fs::MakeDirectory(root_.File("IN")), fs::kOk);
    ASSERT_EQ(fs::MakeDirectory(root_.File("OUT")), fs::kOk);
    s_.dir = root_.Path();
    s_.debugLevel = 3;
    s_.nodeName = "gatenode";
    s_.userId1 = "gateuser";
    s_.pw1 = "gatepass";
    s_.tel = "127.0.0.1";
    s_.ipTimeOut = 5;
    s_.systems = "\"\" \"\" ogin: $u1 word: $p1";
  }
  // The sender needs its at sign or the session skips the pair. Its 18 characters also enter the
  // byte count in RestartOffsetSkipsWhatTheHostHas.
  void Queue(const std::string& base, const std::string& body, const std::string& to = "bob@host") {
    WriteText(root_.File("OUT/" + base + ".RCP"),
              "Connect: x\r\nFROM: <alice@gate.example>\r\nTO: <" + to + ">\r\n");
    WriteText(root_.File("OUT/" + base + ".DAT"), body);
  }

  // The host side of the login chat and the initial handshake.
  static bool Login(HostConn& c, const std::string& rok = "ROK") {
    // The && chain stops at the first mismatch, so a wrong user name or password ends the script
    // before the handshake. An empty result from Accept counts as success.
    std::string line;
    return c.SendRaw("login: ") && c.ReadUntil("\r\n", &line) && line == "gateuser\r\n" &&
           c.SendRaw("Password: ") && c.ReadUntil("\r\n", &line) && line == "gatepass\r\n" &&
           c.Accept(rok).empty();
  }
  // The end of a conversation where the host has nothing to send.
  static bool HangUp(HostConn& c) {
    // The client is master here: its H is answered with HY, it confirms with its own HY, and only
    // then do both sides exchange the closing OOOOOO. Any command other than H, such as an
    // unexpected file offer, makes this return false.
    std::string cmd;
    if (!c.ReadCommand(&cmd) || cmd != "H") return false;
    if (!c.SendCommand("HY") || !c.ReadCommand(&cmd) || cmd != "HY") return false;
    std::string fin;
    return c.ReadHandshake(&fin) && fin == "OOOOOO" && c.SendHandshake("OOOOOO");
  }

  // The port comes from the host object, so the host must exist before the call. The link is
  // declared before the session because the session keeps a reference to it and has to be
  // destroyed first. Both are gone before host.Wait, so a script still reading from the client is
  // not kept waiting by an open link. markCallTime is passed empty, and calling an empty
  // std::function throws, so RunSession has to cope with a hook that is not set.
  void Call(FakeHost& host, CUUCPSession::Mover mover = {}) {
    s_.ipPort = host.Port();
    {
      CTcpDataLink link(s_, log_);
      link.SetDialUp(dialUp_);
      CUUCPSession session(s_, link, log_, {[this] { busyCleared_ = true; }, {}}, dialUp_);
      if (mover) session.SetMover(mover);
      session.RunSession();
    }
    EXPECT_TRUE(busyCleared_);
    EXPECT_TRUE(host.Wait(10000));
  }

  // Sorting makes the result independent of directory order, so tests can compare whole lists or
  // index into them.
  std::vector<std::string> Files(const char* sub) {
    std::vector<std::string> names;
    for (const fs::DirEntry& e : fs::FindFiles(root_.File(sub), "*")) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  UucpSettings s_;
  LineLog log_;
  fs::testing::ScratchDir root_;
  bool busyCleared_ = false;
  RasShare* dialUp_ = nullptr;   // the program's share of the line, when it has one
};

TEST_F(Session, NothingQueuedNothingToReceive) {
  FakeHost host([](HostConn& c) {
    if (!Login(c)) return;
    HangUp(c);
  });
  Call(host);
  EXPECT_TRUE(log_.Has("No Files to send.")) << log_.All();
  EXPECT_TRUE(log_.Has("We should now be logged in."));
  EXPECT_TRUE(log_.Has("UUCP session ready."));
  EXPECT_FALSE(log_.Contains("gatepass")) << "the password reached the log";
}

// The offset counts from the start of the "From " line, not from the start of the body. With 0x200
// = 512 the host should get the body from byte 512 - 65 = 447 on, which is 2553 of its 3000 bytes.
// The running alphabet makes a start that is off by a few bytes visible. The execute file that
// follows is taken from its beginning.
TEST_F(Session, RestartOffsetSkipsWhatTheHostHas) {
  std::string body(3000, 'm');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  Queue("QORA0001", body);
  std::string got;
  FakeHost host([&](HostConn& c) {
    if (!Login(c)) return;
    std::string cmd;
    c.ReadCommand(&cmd);
    c.SendCommand("SY 0x200");
    c.ReadFile(&got);
    c.SendCommand("CY");
    c.ReadCommand(&cmd);
    c.SendCommand("SY");
    std::string x;
    c.ReadFile(&x);
    c.SendCommand("CY");
    HangUp(c);
  });
  Call(host);
  // The "From " line is 5 + 18 + 1 + 40 + 1 = 65 bytes; 512 bytes of it and
  // the data are already at the host.
  EXPECT_EQ(got, body.substr(512 - 65)) << log_.All();
  EXPECT_TRUE(log_.Has("Doing restart on the file."));
  EXPECT_TRUE(Files("OUT").empty());
}

// Each job costs the host one S command here: once the data file is refused (SN2) or reported as
// not received (CN5), the execute file is not offered. After two offers the next command is
// therefore H, and both pairs, four files, are still in OUT.
TEST_F(Session, RefusedOrFailedJobsStayQueued) {
  Queue("QORA0001", "one");
  Queue("QORA0002", "two");
  FakeHost host([&](HostConn& c) {
    if (!Login(c)) return;
    std::string cmd, data;
    c.ReadCommand(&cmd);
    c.SendCommand("SN2");   // refused
    c.ReadCommand(&cmd);
    c.SendCommand("SY");
    c.ReadFile(&data);
    c.SendCommand("CN5");   // not received
    HangUp(c);
  });
  Call(host);
  EXPECT_EQ(Files("OUT").size(), 4u) << log_.All();
  EXPECT_TRUE(log_.Has("The receiving side sad, that the file was not recived ok."));
}

// MakeJobId drops the first 4 characters, so QORA1234 and QORB1234 both become gatenode1234 and
// would reach the host under the same file names. The session sends the first pair and leaves the
// second in OUT.
TEST_F(Session, SameJobIdWaitsForTheNextCall) {
  Queue("QORA1234", "first");
  Queue("QORB1234", "second");
  std::vector<std::string> offers;
  FakeHost host([&](HostConn& c) {
    if (!Login(c)) return;
    std::string cmd, data;
    // The loop takes as many offers as the client makes, so a second job sent by mistake shows up
    // in the count instead of upsetting the script.
    for (;;) {
      if (!c.ReadCommand(&cmd)) return;
      if (cmd == "H") break;
      offers.push_back(cmd);
      c.SendCommand("SY");
      c.ReadFile(&data);
      c.SendCommand("CY");
    }
    c.SendCommand("HY");
    c.ReadCommand(&cmd);
    std::string fin;
    c.ReadHandshake(&fin);
    c.SendHandshake("OOOOOO");
  });
  Call(host);
  ASSERT_EQ(offers.size(), 2u) << log_.All();   // one job: data and execute file
  EXPECT_EQ(offers[0], "S D.gatenode1234d D.gatenode1234r QO - D.gatenode1234d 0666");
  EXPECT_EQ(Files("OUT"), (std::vector<std::string>{"QORB1234.DAT", "QORB1234.RCP"}));
}

// The host turns master and sends one mail job; returns false on a wire failure.
bool SendJobFromHost(HostConn& c, const std::string& dataName, const std::string& execName,
                     const std::string& body, const std::string& execute, std::vector<std::string>* answers) {
  // Answering the client's H with HN makes the client the slave. Each file is then an S command,
  // the client's answer, the content, an empty block as end of file and the client's verdict. An
  // accepted file adds two entries to answers, a refused one adds only its refusal and the next
  // file is tried.
  std::string cmd;
  if (!c.ReadCommand(&cmd) || cmd != "H") return false;
  c.SendCommand("HN");
  for (const auto& [name, content] :
       {std::pair{dataName, body}, std::pair{execName, execute}}) {
    c.SendCommand("S D.src " + name + " fred - D.src 0666");
    if (!c.ReadCommand(&cmd)) return false;
    answers->push_back(cmd);
    // This tests only the start of the answer, so SY followed by a restart offset also counts as
    // accepted.
    if (cmd.rfind("SY", 0) != 0) continue;
    c.SendBlock(content);
    c.SendBlock("");
    if (!c.ReadCommand(&cmd)) return false;
    answers->push_back(cmd);
  }
  return true;
}

// The mirror image of HangUp: the host is master and sends the H. It works only when the client
// answers HY; a client that wants to become master answers HN, and this returns false.
bool SlaveEnd(HostConn& c) {
  std::string cmd;
  c.SendCommand("H");
  if (!c.ReadCommand(&cmd) || cmd != "HY") return false;
  c.SendCommand("HY");
  std::string fin;
  return c.ReadHandshake(&fin) && c.SendHandshake("OOOOOO");
}

TEST_F(Session, ReceivedJobBecomesInboundPair) {
  std::vector<std::string> answers;
  FakeHost host([&](HostConn& c) {
    if (!Login(c)) return;
    SendJobFromHost(c, "D.hostB0001", "X.hostX0001", "Subject: hi\n\nbody\n",
                    "U fred hostnode\nF D.hostB0001\nI D.hostB0001\nC rmail a@gw b@gw c@gw\n", &answers);
    SlaveEnd(c);
  });
  Call(host);
  EXPECT_EQ(answers, (std::vector<std::string>{"SY", "CY", "SY", "CY"})) << log_.All();
  std::vector<std::string> in = Files("IN");
  ASSERT_EQ(in.size(), 2u) << log_.All();
  EXPECT_EQ(in[0], "QOR00001.DAT");
  EXPECT_EQ(in[1], "QOR00001.RCP");
  EXPECT_EQ(ReadText(root_.File("IN/" + in[1])),
            "From: <uucp>\r\nTo: <a@gw>\r\nTo: <b@gw>\r\nTo: <c@gw>\r\n");
  EXPECT_EQ(ReadText(root_.File("IN/" + in[0])), "Subject: hi\n\nbody\n");
}

// The S command tells the client no size, so the file is accepted with SY and the limit acts while
// data arrives: two blocks make 2048 bytes, the third makes 3072 and passes 3000. The outcome of
// SlaveEnd is ignored because the client may have ended the call by then.
TEST_F(Session, FileOverMaxFileSizeEndsTheCallAndKeepsNothing) {
  s_.maxFileSize = 3000;
  std::string answer;
  FakeHost host([&](HostConn& c) {
    if (!Login(c)) return;
    std::string cmd;
    if (!c.ReadCommand(&cmd) || cmd != "H") return;
    c.SendCommand("HN");
    c.SendCommand("S D.src D.hostB0001 fred - D.src 0666");
    c.ReadCommand(&answer);
    for (int i = 0; i < 4; ++i) c.SendBlock(std::string(1024, 'b'));
    c.SendBlock("");
    SlaveEnd(c);
  });
  Call(host);
  EXPECT_EQ(answer, "SY");
  EXPECT_TRUE(log_.Has("The UUCP host sends a file larger than 3000 bytes (MaxFileSize).")) << log_.All();
  EXPECT_TRUE(log_.Has("The UUCP session was stopped by an error!"));
  EXPECT_TRUE(Files("IN").empty());   // no .DDL, and no .DCD to restart from
}

TEST_F(Session, HostNamesNeverLeaveTheInDirectory) {
  std::vector<std::string> answers;
  FakeHost host([&](HostConn& c) {
    if (!Login(c)) return;
    SendJobFromHost(c, "../../D.escape", "/etc/X.evil", "data\n",
                    "C rmail a@gw\nI ../../D.escape\n", &answers);
    std::string cmd;
    c.SendCommand("S D.src .. fred - D.src 0666");
    c.ReadCommand(&cmd);
    answers.push_back(cmd);
    SlaveEnd(c);
  });
  Call(host);
  EXPECT_EQ(answers, (std::vector<std::string>{"SY", "CY", "SY", "CY", "SN2"})) << log_.All();
  EXPECT_FALSE(fs::Exists(fs::DirName(root_.Path()) + "/escape.DDL"));
  EXPECT_FALSE(fs::Exists(fs::DirName(fs::DirName(root_.Path())) + "/escape.DDL"));
  EXPECT_EQ(Files("IN"), (std::vector<std::string>{"QOR00001.DAT", "QOR00001.RCP"}));
}

// The mover's non-zero result stands for a failed move. The envelope must then disappear again
// while the data file and the execute file stay, since those two are all a later run needs. The
// second session has the normal mover and makes no call: ExecuteReceivedJobs works on the files in
// IN alone.
TEST_F(Session, ReceivedJobIsNeverLost) {
  std::vector<std::string> answers;
  FakeHost host([&](HostConn& c) {
    if (!Login(c)) return;
    SendJobFromHost(c, "D.hostB0001", "X.hostX0001", "body\n", "C rmail a@gw\nI D.hostB0001\n",
                    &answers);
    SlaveEnd(c);
  });
  Call(host, [](const std::string&, const std::string&) { return 5; });
  EXPECT_TRUE(log_.Contains("Could not move Dat file from")) << log_.All();
  // The job waits for the next call, and no envelope without data is left.
  EXPECT_EQ(Files("IN"), (std::vector<std::string>{"hostB0001.DDL", "hostX0001.EDL"}));

  // The next call executes it.
  LineLog log;
  CTcpDataLink link(s_, log);
  CUUCPSession again(s_, link, log, {});
  again.ExecuteReceivedJobs();
  EXPECT_EQ(Files("IN"), (std::vector<std::string>{"QOR00001.DAT", "QOR00001.RCP"}));
}

// An envelope is published before its data file, so a .RCP without a .DAT marks a publish that was
// cut short. The waiting job runs although this host sends nothing, and it comes out as QOR00001,
// the name the swept envelope had held.
TEST_F(Session, EnvelopeOfACutPublishIsSweptAndTheJobKeepsItsName) {
  // A kill between the envelope's rename and the data file's left these.
  WriteText(root_.File("IN/QOR00001.RCP"), "From: <uucp>\r\nTo: <a@gw>\r\n");
  WriteText(root_.File("IN/QORENV.TMP"), "From: <uucp>\r\n");
  WriteText(root_.File("IN/hostB0001.DDL"), "body\n");
  WriteText(root_.File("IN/hostX0001.EDL"), "C rmail a@gw\nI D.hostB0001\n");
  // A whole pair of an earlier call stays.
  WriteText(root_.File("IN/QOR00002.RCP"), "From: <uucp>\r\nTo: <b@gw>\r\n");
  WriteText(root_.File("IN/QOR00002.DAT"), "older\n");
  FakeHost host([](HostConn& c) {
    if (!Login(c)) return;
    HangUp(c);
  });
  Call(host);
  EXPECT_EQ(Files("IN"),
            (std::vector<std::string>{"QOR00001.DAT", "QOR00001.RCP", "QOR00002.DAT", "QOR00002.RCP"}))
      << log_.All();
  EXPECT_EQ(ReadText(root_.File("IN/QOR00001.DAT")), "body\n");
  EXPECT_EQ(ReadText(root_.File("IN/QOR00002.DAT")), "older\n");
}

// The host asks for restart support with "ROK -R". The .DCD file holds 100 bytes, so the client
// answers SY 0x64, the host sends only the 20 missing bytes, and the .DDL file has all 120. The R,
// X and E requests are each refused without ending the conversation, so the S after them still
// works.
TEST_F(Session, SlaveRefusesRequestsAndRestartsCutFiles) {
  WriteText(root_.File("IN/hostB0001.DCD"), std::string(100, 'x'));   // an earlier, cut transfer
  std::vector<std::string> answers;
  FakeHost host([&](HostConn& c) {
    if (!Login(c, "ROK -R")) return;
    std::string cmd;
    c.ReadCommand(&cmd);
    c.SendCommand("HN");
    for (const char* req : {"R D.x D.y fred", "X D.x D.y fred", "E D.x D.y fred - D.x 0666 cmd"}) {
      c.SendCommand(req);
      c.ReadCommand(&cmd);
      answers.push_back(cmd);
    }
    c.SendCommand("S D.src D.hostB0001 fred - D.src 0666");
    c.ReadCommand(&cmd);
    answers.push_back(cmd);
    c.SendBlock(std::string(20, 'y'));
    c.SendBlock("");
    c.ReadCommand(&cmd);
    answers.push_back(cmd);
    SlaveEnd(c);
  });
  Call(host);
  EXPECT_EQ(answers, (std::vector<std::string>{"RN2", "XN", "EN2", "SY 0x64", "CY"})) << log_.All();
  EXPECT_EQ(ReadText(root_.File("IN/hostB0001.DDL")), std::string(100, 'x') + std::string(20, 'y'));
  EXPECT_TRUE(log_.Has("Doing restart on file."));
}

// Each script floods a different stage: the login chat, the handshake and the command exchange.
// The closing ReadExactly keeps the script waiting on the client, so that the client's own limit
// ends the call.
TEST_F(Session, HostInputIsBounded) {
  struct Case {
    const char* what;
    std::function<void(HostConn&)> script;
  } cases[] = {
      {"endless chat text", [](HostConn& c) { std::string ignored; c.SendRaw(std::string(6000, 'z')); c.ReadExactly(1, &ignored); }},
      {"endless handshake string",
       [](HostConn& c) {
         std::string line;
         c.SendRaw("login: ");
         c.ReadUntil("\r\n");
         c.SendRaw("Password: ");
         c.ReadUntil("\r\n");
         // The handshake string starts as usual but its terminator never comes.
         c.SendRaw("\x10Shere=" + std::string(6000, 'h'));
         std::string ignored;
         c.ReadExactly(1, &ignored);
       }},
      {"command without end",
       [](HostConn& c) {
         if (!Login(c)) return;
         std::string cmd;
         c.ReadCommand(&cmd);   // H
         c.SendRaw(std::string(512, 'H'));
         std::string ignored;
         c.ReadExactly(1, &ignored);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is shared by all three cases; without this an error line from an earlier case would
    // satisfy the checks of a later one.
    log_.lines.clear();
    FakeHost host(c.script);
    Call(host);
    EXPECT_TRUE(log_.Has("The UUCP session was stopped by an error!")) << log_.All();
    EXPECT_TRUE(log_.Contains("Error=111: ")) << log_.All();
  }
}

// The queued pair must survive in OUT. When the host has sent its mail and asks to hang up, the
// client answers HN and then, as master, sends H at once without an S. SlaveEnd expects HY at that
// point, so the end is scripted by hand.
TEST_F(Session, ReceiveOnlySendsNothingButTakesMail) {
  s_.receiveOnly = true;
  Queue("QORA0001", "stays");
  std::vector<std::string> answers;
  FakeHost host([&](HostConn& c) {
    if (!Login(c)) return;
    SendJobFromHost(c, "D.hostB0001", "X.hostX0001", "body\n", "C rmail a@gw\nI D.hostB0001\n",
                    &answers);
    // Our answer to the host's H is HN: we turn master with nothing to send.
    std::string cmd;
    c.SendCommand("H");
    c.ReadCommand(&cmd);
    answers.push_back(cmd);
    c.ReadCommand(&cmd);
    answers.push_back(cmd);
    c.SendCommand("HY");
    c.ReadCommand(&cmd);
    std::string fin;
    c.ReadHandshake(&fin);
    c.SendHandshake("OOOOOO");
  });
  Call(host);
  EXPECT_EQ(answers, (std::vector<std::string>{"SY", "CY", "SY", "CY", "HN", "H"})) << log_.All();
  EXPECT_EQ(Files("OUT").size(), 2u);
  EXPECT_EQ(Files("IN"), (std::vector<std::string>{"QOR00001.DAT", "QOR00001.RCP"}));
}

// The first envelope fails because its sender has no at sign, the second because its only
// recipient is blank. Neither is offered, so the first command HangUp reads is already H, and all
// four files remain.
TEST_F(Session, UnreadableEnvelopesAreSkipped) {
  WriteText(root_.File("OUT/QORA0001.RCP"), "Connect: x\r\nFROM: <nobody>\r\nTO: <b@x>\r\n");
  WriteText(root_.File("OUT/QORA0001.DAT"), "x");
  WriteText(root_.File("OUT/QORA0002.RCP"), "Connect: x\r\nFROM: <a@x>\r\nTO: <  >\r\n");
  WriteText(root_.File("OUT/QORA0002.DAT"), "x");
  FakeHost host([](HostConn& c) {
    if (!Login(c)) return;
    HangUp(c);
  });
  Call(host);
  EXPECT_TRUE(log_.Has("Could not read the RCP file QORA0001.DAT. Cant send the file.")) << log_.All();
  EXPECT_TRUE(log_.Has("Invalid 'To Address' . Cant send the file:QORA0002.DAT."));
  EXPECT_EQ(Files("OUT").size(), 4u);
}

}  // namespace
}  // namespace qor::transports::uucp

namespace qor::transports::uucp {
namespace {

// Puts a simulated dial-up line under the base fixture. Setting dialUp_ is what makes Call pass
// ras_ to both the link and the session.
class DialUpSession : public Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    // Provider is the entry that connects; Broken fails with error 678, whose text the last test
    // looks for.
    root_.Write("phonebook", "Provider=connect,50\nBroken=fail,50,678\n");   // run/ is made on use
    runtimeEnv_.emplace("QOR_RUNTIME_DIR", root_.File("run"));
    phoneBookEnv_.emplace("QOR_RAS_PHONEBOOK", root_.File("phonebook"));
    platform::ras::ResetSimulation();
    s_.dialUp = true;
    dialUp_ = &ras_;
  }
  void TearDown() override {
    // The line is shut down while both variables still point into the scratch directory; they are
    // held in optionals so that they can be released here, after the shutdown.
    ras_.Shutdown();
    phoneBookEnv_.reset();
    runtimeEnv_.reset();
    Session::TearDown();
  }
  std::optional<platform::testing::ScopedEnv> runtimeEnv_, phoneBookEnv_;
  RasShare ras_;
};

// The entry is still connected after Call has destroyed session and link, so ending a UUCP call
// does not drop the line.
TEST_F(DialUpSession, LineComesUpBeforeTheCall) {
  s_.dialEntry = "Provider";
  ASSERT_LE(ras_.Init("Provider", "", "", 1, "Reestablish Connection"), 1);
  FakeHost host([](HostConn& c) {
    if (!Login(c)) return;
    HangUp(c);
  });
  Call(host);
  EXPECT_TRUE(log_.Has("Connecting to: Provider")) << log_.All();
  EXPECT_TRUE(log_.Has("Dailup ready."));
  EXPECT_TRUE(log_.Has("UUCP session ready."));
  EXPECT_TRUE(platform::ras::EntryConnected("Provider"));
}

// No host is started, so the session is built by hand instead of through Call. The dial fails
// before the search for queued files begins, yet the end of RunSession still runs: the busy flag
// is cleared and the ready line is logged. The expected message comes from the library's own
// ErrorString, so its wording is not repeated here.
TEST_F(DialUpSession, FailedDialSkipsTheCall) {
  s_.dialEntry = "Broken";
  ASSERT_LE(ras_.Init("Broken", "", "", 1, "Reestablish Connection"), 1);
  std::unique_ptr<platform::ras::Library> lib;
  ASSERT_EQ(platform::ras::Library::Load(&lib), 0);
  s_.ipPort = 1;   // never reached
  CTcpDataLink link(s_, log_);
  link.SetDialUp(&ras_);
  CUUCPSession session(s_, link, log_, {[this] { busyCleared_ = true; }, {}}, &ras_);
  session.RunSession();
  EXPECT_TRUE(log_.Has("Connect error: " + lib->ErrorString(678))) << log_.All();
  EXPECT_FALSE(log_.Contains("Starting to look for file to send."));
  EXPECT_TRUE(busyCleared_);
  EXPECT_TRUE(log_.Has("UUCP session ready."));
}

}  // namespace
}  // namespace qor::transports::uucp
