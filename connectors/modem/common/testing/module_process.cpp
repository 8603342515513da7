#include "connectors/modem/common/testing/module_process.h"

#include "platform/kernel/kernel.h"

namespace qor::connectors::modem::testing {

namespace kernel = platform::kernel;

ModuleProcess::~ModuleProcess() { Kill(); }

bool ModuleProcess::Start(const std::vector<std::string>& argv, const std::string& outputFile) {
  // setsid execs the program as the leader of a new group (the child is no
  // group leader, so setsid does not fork).
  std::vector<std::string> args = {"setsid"};
  args.insert(args.end(), argv.begin(), argv.end());
  kernel::ChildSetup setup;
  setup.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
  setup.outputFile = outputFile;
  pid_ = kernel::StartProcess(args, setup);
  return pid_ > 0;
}

void ModuleProcess::Signal(const char* signal) {
  kernel::RunProcess({"kill", signal, "--", "-" + std::to_string(pid_)}, 10000);
}

void ModuleProcess::Kill() {
  if (pid_ <= 0) return;
  Signal("-KILL");
  kernel::WaitProcess(pid_, 10000);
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
