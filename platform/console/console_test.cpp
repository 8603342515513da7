#include "platform/console/console.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qor::platform::console {
namespace {

// The console reads the process's standard input, so each case runs in a
// child whose fd 0 is what the case needs (-1: closed). The child reports a
// text through a pipe.
std::string InChild(int stdinFd, const std::function<std::string()>& body,
                    const std::function<void()>& beforeBody = {}, bool exitNormally = false) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    alarm(20);   // a read that blocks fails the case instead of hanging it
    if (beforeBody) beforeBody();
    if (stdinFd >= 0) dup2(stdinFd, 0);
    else close(0);
    std::string r = body();
    if (write(out[1], r.data(), r.size()) < 0) _exit(2);
    close(out[1]);
    if (exitNormally) exit(0);   // runs the exit handlers
    _exit(0);
  }
  close(out[1]);
  std::string r;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) r += " [child died]";
  return r;
}

// Every key until ReadKey has none, as numbers, then what a few more calls
// give once input has ended.
std::string DrainKeys() {
  std::string r;
  while (KeyWaiting()) r += std::to_string(ReadKey()) + " ";
  r += "| " + std::to_string(ReadKey()) + " " + std::to_string(ReadKey());
  r += KeyWaiting() ? " waiting" : " none";
  return r;
}

TEST(ConsoleTest, PipedInputGivesItsBytesThenNoMoreKeys) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "ab\x1b\r", 4), 4);
  close(p[1]);
  std::string r = InChild(p[0], [] {
    Open();
    return DrainKeys();
  });
  close(p[0]);
  // The end of input is never taken for Esc (27) or any other key.
  EXPECT_EQ(r, "97 98 27 13 | -1 -1 none");
}

TEST(ConsoleTest, QuietPipeNeverBlocks) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string r = InChild(p[0], [] {
    Open();
    return DrainKeys();
  });
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(r, "| -1 -1 none");
}

TEST(ConsoleTest, FileNullAndClosedInput) {
  char path[] = "/tmp/qor-console-test-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "x", 1), 1);
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(InChild(fd, DrainKeys), "120 | -1 -1 none");
  close(fd);
  unlink(path);

  int null = open("/dev/null", O_RDONLY);
  EXPECT_EQ(InChild(null, DrainKeys), "| -1 -1 none");
  close(null);

  EXPECT_EQ(InChild(-1, DrainKeys), "| -1 -1 none");
}

TEST(ConsoleTest, TerminalIsRawWithoutEchoAndRestored) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slaveName = ptsname(master);

  // A key, a cursor key (its escape sequence is swallowed whole) and a lone Esc.
  ASSERT_EQ(write(master, "k\x1b[A\x1b", 5), 5);
  std::string r = InChild(
      -1,
      [&] {
        int fd = open(slaveName.c_str(), O_RDWR);
        dup2(fd, 0);
        Open();
        termios t{};
        tcgetattr(0, &t);
        std::string s = (t.c_lflag & ECHO) ? "echo " : "noecho ";
        s += (t.c_lflag & ICANON) ? "canon " : "raw ";
        std::string keys;
        for (int i = 0; i < 500 && keys.size() < 6; ++i) {
          while (KeyWaiting()) keys += std::to_string(ReadKey()) + " ";
          usleep(10 * 1000);
        }
        s += keys + "| ";
        Restore();
        tcgetattr(0, &t);
        s += (t.c_lflag & ECHO) ? "echo" : "noecho";
        Open();   // raw again; the child then ends through exit()
        return s;
      },
      [] { setsid(); }, true);
  EXPECT_EQ(r, "noecho raw 107 27 | echo");

  int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_TRUE(t.c_lflag & ECHO) << "restored at exit";
  EXPECT_TRUE(t.c_lflag & ICANON);
  close(slave);
  close(master);
}

TEST(ConsoleTest, BackgroundCopyLeavesTheTerminalAlone) {
  // A service started with "&" from a shell: its terminal belongs to the
  // shell's foreground group, and touching it would stop the service.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slaveName = ptsname(master);
  ASSERT_EQ(write(master, "q", 1), 1);
  std::string r = InChild(
      -1,
      [&] {
        int fd = open(slaveName.c_str(), O_RDWR);   // our controlling terminal
        int out[2];
        if (fd < 0 || pipe(out) != 0) return std::string("setup failed");
        pid_t bg = fork();
        if (bg == 0) {
          setpgid(0, 0);   // a background group of the session
          dup2(fd, 0);
          Open();
          std::string k = DrainKeys();
          if (write(out[1], k.data(), k.size()) < 0) _exit(2);
          _exit(0);
        }
        close(out[1]);
        std::string got;
        char buf[64];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        for (int i = 0; i < 500; ++i) {
          if (waitpid(bg, &status, WNOHANG | WUNTRACED) == bg) break;
          usleep(10 * 1000);
        }
        if (WIFSTOPPED(status)) {
          kill(bg, SIGKILL);
          waitpid(bg, nullptr, 0);
          return std::string("stopped");
        }
        return got;
      },
      [] { setsid(); });
  close(master);
  EXPECT_EQ(r, "| -1 -1 none");
}

TEST(ConsoleTest, TitleIsKeptWithoutControlCharacters) {
  SetTitle("SMTPRECV\x1b]evil\a");
  EXPECT_EQ(Title(), "SMTPRECV ]evil ");
}

}  // namespace
}  // namespace qor::platform::console
