#include "connectors/modem/common/testing/module_process.h"

#include "platform/kernel/kernel.h"

namespace qor::connectors::modem::testing {

namespace kernel = platform::kernel;

ModuleProcess::~ModuleProcess() { Kill(); }

bool ModuleProcess::Start(const std::vector<std::string>& argv, const std::string& outputFile) {
  // The program leads a group of its own from the moment it is spawned, so
  // a kill right after the start cannot miss it (setsid in the child left a
  // moment in which the group did not exist yet, and the program ran on).
  kernel::ChildSetup setup;
  setup.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
  setup.outputFile = outputFile;
  setup.ownProcessGroup = true;
  pid_ = kernel::StartProcess(argv, setup);
  return pid_ > 0;
}

void ModuleProcess::Signal(const char* signal) {
  kernel::RunProcess({"kill", signal, "--", "-" + std::to_string(pid_)}, 10000);
}

void ModuleProcess::Kill() {
  if (pid_ <= 0) return;
  kernel::EndProcessGroup(pid_, 10000);
  pid_ = -1;
}

bool ModuleProcess::Stop(int timeoutMs, int* exitCode) {
  if (pid_ <= 0) return false;
  Signal("-TERM");
  int code = -1;
  bool ended = kernel::WaitProcess(pid_, timeoutMs, &code);
  if (ended)
    pid_ = -1;
  else
    Kill();
  if (exitCode) *exitCode = code;
  return ended;
}

}  // namespace qor::connectors::modem::testing
