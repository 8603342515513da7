// A modem module run as a program by a test, in a process group of its own
// (spawned as its leader), so that a kill or a stop reaches whatever it
// started, and the group always ends, within a deadline, before the test's
// folders go.
#pragma once

#include <string>
#include <vector>

namespace qor::connectors::modem::testing {

class ModuleProcess {
 public:
  ModuleProcess() = default;
  ~ModuleProcess();   // kills the group when it still runs
  ModuleProcess(const ModuleProcess&) = delete;
  ModuleProcess& operator=(const ModuleProcess&) = delete;

  // The program with its arguments, offscreen; its output to outputFile.
  bool Start(const std::vector<std::string>& argv, const std::string& outputFile);
  bool Running() const { return pid_ > 0; }
  // SIGKILL to the whole group, then reaped.
  void Kill();
  // SIGTERM to the whole group; waits up to timeoutMs for the program, then
  // kills the group. True when it ended by itself, with *exitCode.
  bool Stop(int timeoutMs, int* exitCode = nullptr);

 private:
  void Signal(const char* signal);
  int pid_ = -1;
};

}  // namespace qor::connectors::modem::testing
