// The built server as a process: start-up refusals, the stop file, one copy
// per gateway name.
#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "platform/testing/scratch_dir.h"

namespace {

namespace fs = qor::platform::fs;
namespace kernel = qor::platform::kernel;
namespace net = qor::platform::net;

// The whole file; "" when it is missing.
std::string Read(const std::string& path) {
  std::string text;
  // The result code is dropped on purpose of the callers: they search the text, so a file that
  // never came shows up as a failed search that prints what was there.
  fs::ReadFile(path, &text);
  return text;
}

std::uint16_t FreePort() {
  net::Address a;
  a.ip = 0x7f000001;
  int err = 0;
  net::Socket s = net::Listen(a, 1, &err);
  return s.Local().port;
}

// Each test gets its own channel directory, port and settings, and starts the real program through
// a shell. GATENAME is the directory's base name, so two servers started from one fixture share a
// gateway name.
class RecvProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fs::MakeDirectory(dir_.File("IN")), fs::kOk);
    ASSERT_EQ(fs::MakeDirectory(dir_.File("run")), fs::kOk);
    port_ = FreePort();
  }
  void TearDown() override {
    // A server that is still up (a failed case) stops by its stop file.
    dir_.Write("SMTPRECV.STP", "");
    // The pause must come before dir_ is destroyed: a server still running looks for its stop file
    // in that directory.
    qor::platform::clock::Sleep(1500);
  }

  void Ini(const std::string& extra, const std::string& name = "QORSMTP.INI") {
    dir_.Write(name, "[SMTP]\r\nDIR=" + dir_.Path() + "\r\n" +
                       extra +   // before the defaults below: the first key wins
                       "LOCALIP=127.0.0.1\r\nLOCALHOST=testhost\r\n" +
                       "GATENAME=" + fs::BaseName(dir_.Path()) + "\r\nSrvIpport=" +
                       std::to_string(port_) + "\r\n");
  }
  // The shell line that runs the server on the channel directory.
  std::string Command(const std::string& input = "</dev/null", bool exec = true) const {
    std::string bin = kernel::GetEnv("QOR_BIN_DIR").value_or(".") + "/smtprecv";
    // With exec the shell becomes env and env becomes the server, so the process a test started is
    // the server itself and its exit code arrives unchanged. Callers that put the line into a pipe
    // or the background pass false.
    return std::string(exec ? "exec " : "") + "env QOR_RUNTIME_DIR='" + (dir_.File("run")) +
           "' QOR_RAS_PHONEBOOK='" + (dir_.File("phonebook.txt")) + "' '" +
           bin + "' '" + dir_.Path() + "' " + input + " >'" + (dir_.File("out.txt")) + "' 2>'" +
           (dir_.File("err.txt")) + "'";
  }
  // Waits for the server to end, so a test must arrange that end first: a stop file, or settings
  // the server refuses.
  kernel::ProcessResult Run() { return kernel::RunProcess({"sh", "-c", Command()}, 60000); }
  std::string Err() const { return Read(dir_.File("err.txt")); }
  std::string Out() const { return Read(dir_.File("out.txt")); }
  std::string LogText() const { return Read(dir_.File("SMTPRECV.LOG")); }

  fs::testing::ScratchDir dir_;
  std::uint16_t port_ = 0;
};

TEST_F(RecvProgram, StopFilePresentAtStartEndsAtTheFirstPass) {
  Ini("");
  dir_.Write("SMTPRECV.STP", "");
  kernel::ProcessResult r = Run();
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  // The server removes the file it obeyed; left there, it would end the next start as well.
  EXPECT_FALSE(fs::Exists(dir_.File("SMTPRECV.STP")));
  std::string log = LogText();
  EXPECT_NE(log.find("Program started. Press ESC to quit\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[MA] "), std::string::npos);
  EXPECT_NE(log.find("Aborted by QOR Startdeck\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Program terminated\r\n"), std::string::npos) << log;
}

// A DIR that is not there (a blank removed by the setup form, a typing
// error) is named on the console and in the log instead of a silent run.
TEST_F(RecvProgram, AMissingDirectoryIsNamed) {
  Ini("");
  ASSERT_EQ(fs::RemoveDirectory(dir_.File("IN")), fs::kOk);
  // The missing directory is reported but the test does not count on it ending the run; the stop
  // file does that.
  dir_.Write("SMTPRECV.STP", "");
  kernel::ProcessResult r = Run();
  ASSERT_TRUE(r.started);
  const std::string line = "Cannot find directory " + (dir_.File("IN"));
  EXPECT_NE((Out() + Err()).find(line), std::string::npos) << Out() << Err();
  EXPECT_NE(LogText().find(line), std::string::npos) << LogText();
  // The line end matters: the expected line for IN begins with this same text and goes on with the
  // rest of the path, so only a complaint about the channel directory itself would match.
  EXPECT_EQ(LogText().find("Cannot find directory " + dir_.Path() + "\r\n"), std::string::npos);
}

TEST_F(RecvProgram, RefusedStartsShowTheirBoxAndExit1) {
  struct Case {
    const char* extra;
    const char* file;
    const char* text;   // on standard error or output
  } cases[] = {
      {"LOCALIP=10.0.0.300\r\n", "QORSMTP.INI", "Error in local address: 10.0.0.300"},
      {"LOCALIP=mailhost\r\n", "QOR3.INI", "Error in local address: mailhost"},
      {"Dialup=dialup.exe Provider  s3cret\r\n", "QOR.INI", "Bad dialup values specified: dialup.exe Provider ********"},
      {"ACTIVE=no\r\n", "QORSMTP.INI", "Module not activated."},
      // No phone book: the dial-up library cannot be had.
      {"Dialup=dialup.exe Provider\r\n", "QORSMTP.INI", "Could not load RASAPI32.DLL succsessfully."},
      {nullptr, nullptr, "Cannot find QORSMTP.INI, QOR3.INI or QOR.INI in"},
  };
  // No stop file is written here, so each of these starts has to end by itself.
  for (const Case& c : cases) {
    // Each row may find only its own settings file. Otherwise the QORSMTP.INI of the first row
    // would still be there for the second, which writes QOR3.INI, and the last row, which writes
    // none, would find one.
    for (const char* name : {"QORSMTP.INI", "QOR3.INI", "QOR.INI"}) fs::Remove(dir_.File(name));
    if (c.extra) Ini(c.extra, c.file);
    kernel::ProcessResult r = Run();
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1) << c.text;
    EXPECT_NE((Err() + Out()).find(c.text), std::string::npos) << Err() << Out();
    // Only the third row carries the password, written after two blanks. The box shows one blank
    // and eight stars for its six characters, so not even the length comes out.
    EXPECT_EQ((Err() + Out()).find("s3cret"), std::string::npos) << "a refused dial-up line showed its password";
  }
}

// Steps on by one character after a hit, so overlapping hits count: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST_F(RecvProgram, ConsoleKeysFromStandardInput) {
  // 40 threads are asked for and the information key must show 30, the most the server takes.
  Ini("SERVERTHREADS=40\r\n");
  // Information, used threads, a network restart, then quit (lower case).
  kernel::ProcessResult r =
      kernel::RunProcess({"sh", "-c", "printf 'IURq' | " + Command("", false)}, 60000);
  // A pipe's exit code is that of its last command, here the server, not printf.
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  std::string out = Out();
  EXPECT_NE(out.find("\nIni file:       " + dir_.Path() + "\\QORSMTP.INI\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nMax threads:    30\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nPort:           " + std::to_string(port_) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nReverse Lookup: NO\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Used threads:\n"), std::string::npos) << out;
  std::string log = LogText();
  EXPECT_NE(log.find("Restart of network by user!\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("EXIT by user!\r\n"), std::string::npos) << log;
  // Once for the start and once more after the restart by R.
  EXPECT_EQ(Count(log, "Program started. Press ESC to quit\r\n"), 2u) << log;
  // First and last position agree only if the text is there once; that it is there at all was
  // checked above.
  EXPECT_EQ(out.find("Ini file:"), out.rfind("Ini file:"));   // not written to the log
  EXPECT_EQ(log.find("Ini file:"), std::string::npos);
}

TEST_F(RecvProgram, TerminateSignalStopsCleanly) {
  Ini("");
  std::string log = (dir_.File("SMTPRECV.LOG"));
  kernel::ProcessResult r = kernel::RunProcess(
      {"sh", "-c",
       Command("</dev/null", false) + " & p=$!; until grep -q 'Program started' '" + log +
           "' 2>/dev/null; do sleep 0.05; done; kill -TERM $p; wait $p"},
      60000);
  // A process ended by the signal itself would make wait return 143 (128 + 15), so 0 shows that
  // the server took the signal and left by its own stop. The signal is sent only after the log
  // names the start, when the server is up.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(LogText().find("Program terminated\r\n"), std::string::npos) << LogText();
}

TEST_F(RecvProgram, HangUpSignalChangesNothing) {
  Ini("");
  std::string log = (dir_.File("SMTPRECV.LOG"));
  // After the hang-up the server still serves a greeting and ends only by its
  // stop file.
  kernel::ProcessResult r = kernel::RunProcess(
      {"sh", "-c",
       Command("</dev/null", false) + " & p=$!; until grep -q 'Program started' '" + log +
           "' 2>/dev/null; do sleep 0.05; done; kill -HUP $p; sleep 1.5; kill -0 $p || exit 9; " +
           "python3 -c \"import socket; s=socket.create_connection(('127.0.0.1'," +
           std::to_string(port_) + "),5); print(s.recv(100).decode())\" > '" + (dir_.File("greet.txt")) +
           "'; : > '" + (dir_.File("SMTPRECV.STP")) + "'; wait $p"},
      60000);
  EXPECT_EQ(r.exitCode, 0) << LogText();
  // rfind from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(Read(dir_.File("greet.txt")).rfind("220 ", 0), 0u) << Read(dir_.File("greet.txt"));
  EXPECT_NE(LogText().find("Aborted by QOR Startdeck\r\n"), std::string::npos) << LogText();
}

TEST_F(RecvProgram, DialupLineIsJoined) {
  Ini("Dialup=dialup.exe Provider\r\nDEBUG=3\r\n");
  // The same Dialup line is refused in the table of refused starts, where no phone book exists.
  dir_.Write("phonebook.txt", "Provider=connect,0\n");
  dir_.Write("SMTPRECV.STP", "");
  kernel::ProcessResult r = Run();
  EXPECT_EQ(r.exitCode, 0) << Err() << Out();
  EXPECT_NE(LogText().find("Ras Library loaded\r\n"), std::string::npos) << LogText();
}

TEST_F(RecvProgram, SecondCopyWithTheSameGateNameIsRefused) {
  Ini("");
  int pid = kernel::StartProcess({"sh", "-c", Command()});
  ASSERT_GT(pid, 0);
  // Wait until the first copy serves.
  bool up = false;
  // At most 200 tries with a pause of 50 after each failure. A connection that opens proves that
  // the first copy is past its start-up and holds the gateway name.
  for (int i = 0; i < 200 && !up; ++i) {
    net::Address a;
    a.ip = 0x7f000001;
    a.port = port_;
    int err = 0;
    net::Socket s = net::Connect(a, 1000, &err);
    up = s.IsOpen();
    if (!up) qor::platform::clock::Sleep(50);
  }
  ASSERT_TRUE(up);
  std::string second = Command();
  // 7 is the length of both "out.txt" and "err.txt". The second copy needs its own output files,
  // since the shell would empty those of the first while it still writes to them.
  second.replace(second.find("out.txt"), 7, "out2.txt");
  second.replace(second.find("err.txt"), 7, "err2.txt");
  kernel::ProcessResult r = kernel::RunProcess({"sh", "-c", second}, 60000);
  EXPECT_EQ(r.exitCode, 1);
  // On the console: the first copy may hold the log file open at that moment.
  std::string console = Read(dir_.File("out2.txt"));
  EXPECT_NE(console.find("Allready running!"), std::string::npos) << console;

  // Written only after the second copy has ended, so that the first is the one to find it.
  dir_.Write("SMTPRECV.STP", "");
  int code = -1;
  EXPECT_TRUE(kernel::WaitProcess(pid, 30000, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace
