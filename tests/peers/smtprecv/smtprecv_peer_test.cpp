// smtprecv as a process on loopback, fed by the real clients mail systems
// use: swaks, Python's smtplib and Postfix's smtp-source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/clock/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"

namespace {

namespace stdfs = std::filesystem;
namespace kernel = qor::platform::kernel;
namespace net = qor::platform::net;

// A file that does not exist or cannot be opened reads as an empty string, so callers can poll a
// log before the server has created it. Binary mode keeps each CR LF as it is on disk.
std::string Read(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is a temporary, so the file is written out and closed when the statement ends, before
// any process started next can look for it.
void WriteFile(const stdfs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Nothing inside is escaped, so the text must hold no apostrophe; one would end the shell's
// quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::uint16_t FreePort() {
  net::Address a;
  a.ip = 0x7f000001;
  int err = 0;
  net::Socket s = net::Listen(a, 1, &err);
  return s.Local().port;
}

// One stored message: the stem its two files share, the text of the .rcp file and the text of the
// .dat file.
struct Pair {
  std::string name, envelope, data;
};

// The result of one client command; output mixes its standard output and standard error.
struct Shell {
  int exitCode = -1;
  std::string output;
};

// Gives each test a gateway directory and a port of its own. A test writes any rule files, calls
// Start, runs clients through Run and then inspects IN through Pairs and InFiles. TearDown also
// checks the server's orderly end, so every test that started it covers the stop file as well.
class RecvPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates the tests of one process, and the process id separates test processes
    // running side by side.
    static int n = 0;
    dir_ = stdfs::temp_directory_path() /
           ("smtprecv_peer_" + std::to_string(kernel::ProcessId()) + "_" + std::to_string(n++));
    // A process id can come round again, so a directory left by an earlier run is cleared first.
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_ / "IN");
    stdfs::create_directories(dir_ / "run");
    port_ = FreePort();
  }
  void TearDown() override {
    // pid_ stays -1 when a test never got as far as launching the server; there is then nothing to
    // stop.
    if (pid_ > 0) {
      // An empty file is the stop request. The server has to end with code 0 within 30 s and
      // remove the file itself, which the checks below confirm.
      WriteFile(dir_ / "SMTPRECV.STP", "");
      int code = -1;
      bool ended = kernel::WaitProcess(pid_, 30000, &code);
      if (!ended) EndGroup(pid_);
      EXPECT_TRUE(ended) << "smtprecv did not stop by its stop file";
      EXPECT_EQ(code, 0) << Read(dir_ / "console.txt");
      EXPECT_FALSE(stdfs::exists(dir_ / "SMTPRECV.STP"));
    }
    // Comes last because the checks above still read console.txt and look for the stop file in
    // this directory.
    stdfs::remove_all(dir_);
  }

  // Extra lines land at the end of the [SMTP] section, so each needs its own CR LF. Returns once
  // the log reports the start, so a client run afterwards finds the server up.
  void Start(const std::string& extra = "") {
    WriteFile(dir_ / "QORSMTP.INI", "[SMTP]\r\nDIR=" + dir_.string() +
                                        "\r\nLOCALIP=127.0.0.1\r\nLOCALHOST=peerhost\r\nSrvIpport=" +
                                        std::to_string(port_) + "\r\nGATENAME=" +
                                        dir_.filename().string() + "\r\n" + extra);
    std::string bin = kernel::GetEnv("QOR_BIN_DIR").value_or(".") + "/smtprecv";
    // Each program replaces the one before it in the same process, from sh through setsid and env
    // to smtprecv. So pid_ is the server's own id, whose exit code TearDown checks, and also the
    // id of the group that EndGroup kills.
    pid_ = kernel::StartProcess(
        {"sh", "-c",
         "exec setsid env QOR_RUNTIME_DIR=" + Quote((dir_ / "run").string()) + " " + Quote(bin) + " " +
             Quote(dir_.string()) + " </dev/null >" + Quote((dir_ / "console.txt").string()) +
             " 2>&1"});
    ASSERT_GT(pid_, 0);
    // Generous: every log line goes to the disk, and a busy machine syncs slowly.
    for (int i = 0; i < 1200; ++i) {
      // 1200 polls 25 ms apart allow at least 30 s. Until the log exists it reads as empty and the
      // wait goes on.
      if (Read(dir_ / "SMTPRECV.LOG").find("Program started.") != std::string::npos) return;
      qor::platform::clock::Sleep(25);
    }
    FAIL() << "smtprecv did not start: " << Read(dir_ / "console.txt");
  }

  // Kills a process started in a group of its own (setsid) with all it
  // started, and reaps it.
  static void EndGroup(int pid) {
    // A negative number names a process group: for pid 4321 the command is kill -KILL -- -4321.
    // The -- keeps kill from taking that number for an option.
    kernel::RunProcess({"kill", "-KILL", "--", "-" + std::to_string(pid)}, 10000);
    // If the process has not ended after 10 s, for instance because no such group existed, it is
    // killed by its own id.
    if (!kernel::WaitProcess(pid, 10000)) kernel::KillProcess(pid);
  }

  // Waits up to 120 s for the command. The redirections are appended without parentheses, so they
  // bind to the last command of a list or pipeline; pass a single command. Each call overwrites
  // shell.txt, and the empty input keeps a client from waiting for a terminal.
  Shell Run(const std::string& command) {
    stdfs::path out = dir_ / "shell.txt";
    kernel::ProcessResult r =
        kernel::RunProcess({"sh", "-c", command + " >" + Quote(out.string()) + " 2>&1 </dev/null"}, 120000);
    return {r.exitCode, Read(out)};
  }
  std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

  // Goes by the .rcp files; a missing .dat shows up as empty data. The order is whatever the
  // directory yields, so tests use an index only after checking that there is exactly one pair.
  std::vector<Pair> Pairs() {
    std::vector<Pair> pairs;
    for (const auto& e : stdfs::directory_iterator(dir_ / "IN")) {
      if (e.path().extension() != ".rcp") continue;
      stdfs::path data = e.path();
      data.replace_extension(".dat");
      pairs.push_back({e.path().stem().string(), Read(e.path()), Read(data)});
    }
    return pairs;
  }
  // Lists every name in IN, not just pairs, so temporary files left behind are noticed too.
  std::vector<std::string> InFiles() {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir_ / "IN")) names.push_back(e.path().filename().string());
    return names;
  }
  // The data file without the "Received:" line the server puts first.
  static std::string Body(const std::string& data) {
    // Cuts through the first CR LF: "Received: x\r\nSubject: y\r\n" gives "Subject: y\r\n".
    // Without any CR LF the result is empty.
    std::size_t end = data.find("\r\n");
    return end == std::string::npos ? std::string() : data.substr(end + 2);
  }
  // Searching backwards from position 0 can match at the very start and nowhere else.
  static bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

  stdfs::path dir_;
  std::uint16_t port_ = 0;
  int pid_ = -1;
};

TEST_F(RecvPeer, SwaksMessageIsStoredByteForByte) {
  Start();
  // swaks turns LF into CR LF and doubles leading dots; the server undoes the
  // doubling, so the pair holds the message as written.
  WriteFile(dir_ / "msg.txt", "Subject: swaks test\n\n.leading dot\n..two dots\nlast line");
  Shell s = Run("swaks --protocol SMTP --server " + Server() +
                " --helo swaks.client --from joe@example.com --to a@gate.test,b@gate.test --data @" +
                Quote((dir_ / "msg.txt").string()));
  ASSERT_EQ(s.exitCode, 0) << s.output;
  std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  // Both recipients share one envelope, with a To line each in the order they were given.
  EXPECT_EQ(pairs[0].envelope, "From: <joe@example.com>\r\nTo: <a@gate.test>\r\nTo: <b@gate.test>\r\n");
  EXPECT_TRUE(StartsWith(pairs[0].data, "Received: from unknown [127.0.0.1] by peerhost with SMTP; "))
      << pairs[0].data;
  EXPECT_EQ(Body(pairs[0].data), "Subject: swaks test\r\n\r\n.leading dot\r\n..two dots\r\nlast line\r\n");
  // One .rcp and one .dat: the second recipient adds no second copy, and no temporary file
  // remains.
  EXPECT_EQ(InFiles().size(), 2u);
}

TEST_F(RecvPeer, SmtplibFallsBackToHeloAndItsDotStuffedBodyComesBackWhole) {
  Start("DEBUG=3\r\n");   // the refused EHLO is logged at level 3
  // The lines that are just a dot matter most: sent as they are, the first would end the message.
  // smtplib sends "." as ".." and ".." as "...", and the server has to take one dot off each.
  std::string message =
      "From: joe@example.com\r\nTo: a@gate.test\r\nSubject: smtplib\r\n\r\n"
      ".\r\n..\r\n.begins with a dot\r\nmiddle . dot\r\n\r\n.\r\nend\r\n";
  WriteFile(dir_ / "msg.eml", message);
  WriteFile(dir_ / "send.py",
            "import smtplib, sys\n"
            "host, port, sender, rcpt, path = sys.argv[1:6]\n"
            "s = smtplib.SMTP(host, int(port), local_hostname='py.client')\n"
            "try:\n"
            "    s.sendmail(sender, [rcpt], open(path, 'rb').read())\n"
            "except smtplib.SMTPSenderRefused as e:\n"
            "    print('refused', e.smtp_code, e.smtp_error.decode())\n"
            "    s.quit()\n"
            "    sys.exit(3)\n"
            "s.quit()\n");
  Shell s = Run("/usr/bin/python3 " + Quote((dir_ / "send.py").string()) + " 127.0.0.1 " +
                std::to_string(port_) + " joe@example.com a@gate.test " + Quote((dir_ / "msg.eml").string()));
  ASSERT_EQ(s.exitCode, 0) << s.output;
  std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].envelope, "From: <joe@example.com>\r\nTo: <a@gate.test>\r\n");
  EXPECT_EQ(Body(pairs[0].data), message);
  // The script would also succeed if EHLO were accepted; this log line shows that it was refused
  // and that HELO followed.
  EXPECT_NE(Read(dir_ / "SMTPRECV.LOG").find("tried ESMTP"), std::string::npos);
}

TEST_F(RecvPeer, RefusedSenderGets550AndNothingIsStored) {
  WriteFile(dir_ / "DOMAIN.NO", "spam.test\r\n");
  Start();
  WriteFile(dir_ / "send.py",
            "import smtplib, sys\n"
            "s = smtplib.SMTP('127.0.0.1', int(sys.argv[1]))\n"
            "try:\n"
            "    s.sendmail(sys.argv[2], ['a@gate.test'], b'Subject: x\\r\\n\\r\\nbody\\r\\n')\n"
            "except smtplib.SMTPSenderRefused as e:\n"
            "    print('refused', e.smtp_code, e.smtp_error.decode())\n"
            "    sys.exit(3)\n");
  std::string script = "/usr/bin/python3 " + Quote((dir_ / "send.py").string()) + " " + std::to_string(port_);
  Shell refused = Run(script + " bad@spam.test");
  // Exit code 3 is the script's own sign for a refused sender; an uncaught Python error would give
  // 1.
  EXPECT_EQ(refused.exitCode, 3) << refused.output;
  EXPECT_NE(refused.output.find("refused 550 Sender <bad@spam.test> rejected"), std::string::npos)
      << refused.output;
  EXPECT_TRUE(InFiles().empty());
  // The same server must still accept a domain that is not listed, so the refusal above came from
  // the sender and not from a general failure.
  Shell fine = Run(script + " good@ham.test");
  EXPECT_EQ(fine.exitCode, 0) << fine.output;
  EXPECT_EQ(Pairs().size(), 1u);
}

TEST_F(RecvPeer, ClientOutsideIpYesIsTurnedAway) {
  WriteFile(dir_ / "IP.YES", "10.\r\n192.168.*\r\n");
  Start();
  Shell s = Run("swaks --protocol SMTP --server " + Server() +
                " --from joe@example.com --to a@gate.test --body hello");
  EXPECT_NE(s.exitCode, 0) << s.output;
  EXPECT_NE(s.output.find("550 Access denied"), std::string::npos) << s.output;
  EXPECT_TRUE(InFiles().empty());
  EXPECT_NE(Read(dir_ / "SMTPRECV.LOG").find("127.0.0.1 not granted access."), std::string::npos);
}

TEST_F(RecvPeer, ClientVanishingMidDataLeavesNoPair) {
  Start();
  // The body ends in a dot between bare LFs, which must not count as the end of the data; if it
  // did, a pair would be stored. os._exit then drops the connection with no closing dot and no
  // QUIT.
  WriteFile(dir_ / "vanish.py",
            "import os, socket, sys\n"
            "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
            "f = s.makefile('rb')\n"
            "f.readline()\n"
            "for c in [b'HELO x', b'MAIL FROM:<a@b.test>', b'RCPT TO:<c@d.test>', b'DATA']:\n"
            "    s.sendall(c + b'\\r\\n')\n"
            "    print(f.readline())\n"
            "s.sendall(b'Subject: half\\r\\n\\r\\nthe first half of a body\\r\\nand a bare\\n.\\n')\n"
            "os._exit(0)\n");
  Shell s = Run("/usr/bin/python3 " + Quote((dir_ / "vanish.py").string()) + " " + std::to_string(port_));
  ASSERT_EQ(s.exitCode, 0) << s.output;
  EXPECT_NE(s.output.find("354 Begin data transfer"), std::string::npos) << s.output;
  // The client is gone before the server need have noticed, so the log is polled for up to about
  // 10 s.
  bool noticed = false;
  for (int i = 0; i < 400 && !noticed; ++i) {
    noticed = Read(dir_ / "SMTPRECV.LOG").find("Socket closed while waiting for data") != std::string::npos;
    if (!noticed) qor::platform::clock::Sleep(25);
  }
  EXPECT_TRUE(noticed) << Read(dir_ / "SMTPRECV.LOG");
  // The temporary files go as the connection ends, just after that line.
  for (int i = 0; i < 400 && !InFiles().empty(); ++i) qor::platform::clock::Sleep(25);
  EXPECT_TRUE(InFiles().empty());
  // The server goes on serving.
  Shell next = Run("swaks --protocol SMTP --server " + Server() + " --from a@b.test --to c@d.test --body ok");
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(Pairs().size(), 1u);
}

TEST_F(RecvPeer, SmtpSourceDotStuffedFile) {
  Start();
  // The lone dot stands before the last line, so a message cut off there would lose "end".
  WriteFile(dir_ / "msg.txt", "Subject: source\n\n.one dot\n..two dots\n.\nend\n");
  Shell s = Run("/usr/sbin/smtp-source -F " + Quote((dir_ / "msg.txt").string()) + " -f a@b.test -t c@d.test " + Server());
  ASSERT_EQ(s.exitCode, 0) << s.output;
  std::vector<Pair> pairs = Pairs();
  ASSERT_EQ(pairs.size(), 1u);
  // smtp-source ends the text with one empty line of its own.
  EXPECT_EQ(Body(pairs[0].data), "Subject: source\r\n\r\n.one dot\r\n..two dots\r\n.\r\nend\r\n\r\n");
}

TEST_F(RecvPeer, SixteenConcurrentSmtpSourceSessionsStoreEveryMessageOnce) {
  Start("MAXPERADDRESS=16\r\n");   // all sixteen come from one address
  constexpr int kMessages = 400;
  // -N numbers the recipients, so every message can be told apart.
  Shell s = Run("/usr/sbin/smtp-source -s 16 -m " + std::to_string(kMessages) + " -N -l 3000 -f a@b.test -t c@d.test " +
                Server());
  ASSERT_EQ(s.exitCode, 0) << s.output;
  std::vector<Pair> pairs = Pairs();
  // The count and the set are both needed: with one message lost and another stored twice there
  // would still be 400 pairs, but only 399 different envelopes.
  EXPECT_EQ(pairs.size(), static_cast<std::size_t>(kMessages));
  std::set<std::string> recipients;
  for (const Pair& p : pairs) {
    ASSERT_TRUE(StartsWith(p.envelope, "From: <a@b.test>\r\nTo: <")) << p.name << ": " << p.envelope;
    recipients.insert(p.envelope);
    // The leading CR LF means the header has to follow another line, here the server's Received
    // line.
    EXPECT_NE(p.data.find("\r\nFrom: <a@b.test>\r\n"), std::string::npos) << p.name;
  }
  std::set<std::string> expected;
  for (int i = 1; i <= kMessages; ++i) {
    expected.insert("From: <a@b.test>\r\nTo: <" + std::to_string(i) + "c@d.test>\r\n");
  }
  EXPECT_EQ(recipients, expected);
  EXPECT_EQ(InFiles().size(), static_cast<std::size_t>(2 * kMessages));   // no temporary file left
}

TEST_F(RecvPeer, OneAddressDrippingBytesLeavesSlotsForAnotherAddress) {
  Start();   // 16 slots, TIMEOUT 60
  // 24 connections from 127.0.0.1, each sending a byte every 2 s and coming
  // back whenever it is dropped; it says when it holds its connections.
  WriteFile(dir_ / "drip.py",
            "import socket, sys, threading, time\n"
            "port, ready = int(sys.argv[1]), sys.argv[2]\n"
            "held, lock = set(), threading.Lock()\n"
            "def drip(i):\n"
            "    while True:\n"
            "        try:\n"
            "            s = socket.create_connection(('127.0.0.1', port), 5)\n"
            "            s.settimeout(5)\n"
            "            if s.recv(200).startswith(b'220'):\n"
            "                with lock:\n"
            "                    held.add(i)\n"
            "                    if len(held) >= 8: open(ready, 'a').close()\n"
            "            k = 0\n"
            "            while True:\n"
            "                s.send(b'NOOP\\r\\n'[k % 6:k % 6 + 1])\n"
            "                k += 1\n"
            "                time.sleep(2)\n"
            "        except OSError:\n"
            "            with lock:\n"
            "                held.discard(i)\n"
            "            time.sleep(0.05)\n"
            "for i in range(24):\n"
            "    threading.Thread(target=drip, args=(i,), daemon=True).start()\n"
            "time.sleep(300)\n");
  stdfs::path ready = dir_ / "dripping";
  // setsid gives the script a group of its own, which EndGroup needs to end it.
  int dripper = kernel::StartProcess({"setsid", "/usr/bin/python3", (dir_ / "drip.py").string(),
                                      std::to_string(port_), ready.string()});
  ASSERT_GT(dripper, 0);
  for (int i = 0; i < 800 && !stdfs::exists(ready); ++i) qor::platform::clock::Sleep(25);
  // Not an ASSERT: returning from here would skip EndGroup and leave the script running until its
  // 300 s sleep is over.
  EXPECT_TRUE(stdfs::exists(ready));
  qor::platform::clock::Sleep(2000);   // the rest of the 24 have come and gone at least once

  WriteFile(dir_ / "other.py",
            "import smtplib, sys, time\n"
            "s = smtplib.SMTP(timeout=30, source_address=('127.0.0.2', 0))\n"
            "start = time.monotonic()\n"
            "s.connect('127.0.0.1', int(sys.argv[1]))\n"
            "print('greeted after %.3f s' % (time.monotonic() - start))\n"
            "s.sendmail('joe@other.test', ['a@gate.test'], b'Subject: past the drip\\r\\n\\r\\nbody\\r\\n')\n"
            "s.quit()\n");
  Shell other = Run("/usr/bin/python3 " + Quote((dir_ / "other.py").string()) + " " + std::to_string(port_));
  // Runs before the next ASSERT, so the dripping clients are gone whatever the other client's
  // result was.
  EndGroup(dripper);
  ASSERT_EQ(other.exitCode, 0) << other.output;
  std::size_t at = other.output.find("greeted after ");
  ASSERT_NE(at, std::string::npos) << other.output;
  // "greeted after " is 14 characters long, and stod stops at the blank after the number: "greeted
  // after 0.004 s" gives 0.004. smtplib's connect returns after reading the greeting, so the time
  // includes the wait for a slot.
  EXPECT_LT(std::stod(other.output.substr(at + 14)), 1.0) << other.output;
  std::vector<Pair> pairs = Pairs();
  // The dripping clients send nothing but NOOP, so the one pair must be the other client's; its
  // Received line names 127.0.0.2.
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(StartsWith(pairs[0].data, "Received: from unknown [127.0.0.2] by peerhost")) << pairs[0].data;
  EXPECT_EQ(Body(pairs[0].data), "Subject: past the drip\r\n\r\nbody\r\n");
}

}  // namespace
