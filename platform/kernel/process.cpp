// Stop signals and child processes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"

extern char** environ;

namespace qor::platform::kernel {

namespace {

// The handler stores 1 in a volatile sig_atomic_t, the kind of object a signal handler may write.
// It stays 1 until ClearStopSignal, so a signal that comes between two checks is not lost.
volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

// Follows the shell convention for a child ended by a signal: SIGKILL, number 9, gives 128 + 9 =
// 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Child processes run in real time, so their time-outs are measured on the
// steady clock, not the replaceable one.
std::int64_t SteadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void InstallStopSignals() {
  struct sigaction sa{};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // Restartable calls such as waitpid resume after the signal, so code that wants to stop has to
  // ask StopSignalled. poll and sleeps still end with EINTR, whatever this flag says.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  struct sigaction ign{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGPIPE, &ign, nullptr);
  // A service outlives the log-off of the user who started it.
  ::sigaction(SIGHUP, &ign, nullptr);
}

bool StopSignalled() { return g_stop != 0; }
void ClearStopSignal() { g_stop = 0; }

int StartProcess(const std::vector<std::string>& argv, std::string_view workingDir) {
  ChildSetup setup;
  setup.workingDir = std::string(workingDir);
  return StartProcess(argv, setup);
}

int StartProcess(const std::vector<std::string>& argv, const ChildSetup& setup) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in the order added: the folder change comes first, so a relative
  // outputFile lies under workingDir.
  if (!setup.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.workingDir.c_str());
  if (!setup.outputFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  // The child's environment: ours with its own variables replaced or added.
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    // The name must match in full up to the '=': a new PATH replaces PATH=/bin but leaves PATHS=x
    // alone.
    for (const auto& [name, value] : setup.environment)
      if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
        replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : setup.environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  // Pointers are taken only after env is complete, since a growing vector would move its strings
  // and leave them dangling.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child starts with default signal handling, whatever we ignore.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // An empty mask, because blocked signals would be inherited and the child might never see a
  // SIGTERM.
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (setup.ownProcessGroup) {
    // Group 0 means a new group whose id is the child's own pid; EndProcessGroup relies on that
    // when it signals -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  return static_cast<int>(pid);
}

// True only once the child has been reaped. After a time-out it is still running or unreaped, and
// the caller has to wait again or kill it.
bool WaitProcess(int pid, std::int64_t timeoutMs, int* exitCode) {
  if (pid <= 0) return false;
  const std::int64_t deadline = timeoutMs < 0 ? -1 : SteadyMillis() + timeoutMs;
  for (;;) {
    int status = 0;
    // With a time limit waitpid does not block and the loop asks every 5 ms; a limit of 0 still
    // asks once.
    pid_t r = ::waitpid(pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (r == pid) {
      if (exitCode != nullptr) *exitCode = ExitCodeOf(status);
      return true;
    }
    if (r < 0 && errno != EINTR) return false;
    if (r < 0) continue;
    if (deadline >= 0 && SteadyMillis() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void KillProcess(int pid) {
  if (pid <= 0) return;
  if (::kill(pid, SIGKILL) == 0) WaitProcess(pid, -1, nullptr);
}

bool EndProcessGroup(int pid, std::int64_t timeoutMs) {
  if (pid <= 0) return true;
  ::kill(-pid, SIGKILL);
  const std::int64_t deadline = SteadyMillis() + timeoutMs;
  // The leader is our child and stays a zombie until reaped; its group would then still exist and
  // the probe below could not report ESRCH.
  WaitProcess(pid, timeoutMs, nullptr);
  // The others were orphaned when the leader went; they go once the kill
  // reaches them (or once their new parent reaps them).
  for (;;) {
    // Signal 0 delivers nothing and only tests whether the group still has a member.
    if (::kill(-pid, 0) != 0 && errno == ESRCH) return true;
    if (SteadyMillis() >= deadline) return false;
    ::kill(-pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool AskProcessToStop(int pid) { return pid > 0 && ::kill(pid, SIGTERM) == 0; }

ProcessResult RunProcess(const std::vector<std::string>& argv, std::int64_t timeoutMs,
                         std::string_view workingDir) {
  ProcessResult result;
  ChildSetup setup;
  setup.workingDir = std::string(workingDir);
  setup.ownProcessGroup = true;
  int pid = StartProcess(argv, setup);
  if (pid < 0) return result;
  result.started = true;
  int code = -1;
  if (WaitProcess(pid, timeoutMs, &code)) {
    result.exitCode = code;
  } else {
    // A shell's children must not outlive it and go on writing into a
    // folder the caller is about to remove.
    result.timedOut = true;
    EndProcessGroup(pid, 10000);
  }
  return result;
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink gives a length and no terminating zero, so the string is built from n.
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace qor::platform::kernel
