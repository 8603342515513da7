// steer32 [gateway directory] [INI=name] [-A...]: the gateway's administrator.
#include <string>

#include "admin/console/command_line.h"
#include "admin/console/lifecycle.h"
#include "admin/console/main_window.h"
#include "admin/console/password_dialog.h"
#include "admin/console/startup.h"
#include "admin/setup/install_forms.h"
#include "platform/cmdline/usage.h"
#include "platform/fs/fs.h"
#include "platform/qt/instance_link.h"
#include "platform/qt/window_app.h"

namespace admin = qor::admin;
namespace fs = qor::platform::fs;

// Options are checked first, then the instance link, the start-up and the window follow in that
// order; a step that fails or finds nothing to do leaves main at once.
int main(int argc, char** argv) {
  namespace cmdline = qor::platform::cmdline;
  // Runs before the application object exists, so a wrong option ends with the usage text and
  // without any window.
  if (cmdline::RejectUnknownOption(qor::platform::qt::OwnArguments(argc, argv),
                                   "usage: steer32 [gateway directory] [INI=name] [-ACREATE] [-ANORENAME] "
                                   "[-AMULTIADMIN]",
                                   {"-A*"}))
    return cmdline::kUsageExit;
  qor::platform::qt::WindowApplication app(argc, argv, "QOR Administrator");
  std::string cwd;
  fs::CurrentDirectory(&cwd);
  admin::AdminState state;
  state.commandLine = admin::ParseCommandLine(app.Arguments(), cwd, [](const std::string& dir) {
    return fs::IsDirectory(fs::NativePath(dir));
  });

  // One administrator per user: a second start brings the first forward.
  qor::platform::qt::InstanceLink link;
  // With multiAdmin set the link is never acquired, and for that reason Listen is skipped further
  // down as well.
  if (!state.commandLine.multiAdmin && !link.Acquire(admin::kMainWindowClass)) return 0;

  // The administrator works in its gateway directory.
  fs::ChangeDirectory(fs::NativePath(state.commandLine.gatewayDir));
  admin::QtStartupHost host;
  if (admin::RunStartup(host, state) != admin::StartupOutcome::kRun) return 1;
  // Set again so that the window works in the gateway directory whatever directory the start-up
  // left as the current one.
  fs::ChangeDirectory(fs::NativePath(state.commandLine.gatewayDir));

  admin::AdminMainWindow window(state);
  // The forms are installed before the window is shown, so no item can be opened while the table
  // lacks them.
  admin::setup::InstallSetupForms(window.Forms());
  window.show();
  window.FinishStartup();
  if (!state.commandLine.multiAdmin) link.Listen(&window);
  return app.Run();
}
