// mcilink <program directory>: exchanges mail with MCI Mail over a modem.
#include <cstdlib>

#include "connectors/modem/common/modem_window.h"
#include "connectors/modem/mcilink/mci_module.h"
#include "platform/cmdline/usage.h"
#include "platform/fs/fs.h"
#include "platform/qt/window_app.h"
#include "platform/ui/ui.h"

namespace ui = qor::platform::ui;
namespace mci = qor::connectors::mcilink;

int main(int argc, char** argv) {
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(qor::platform::qt::OwnArguments(argc, argv),
                                   "usage: mcilink [program directory]"))
    return cmdline::kUsageExit;
  qor::platform::qt::WindowApplication app(argc, argv, mci::kMciTitle);
  const std::vector<std::string>& args = app.Arguments();
  std::string programDir;
  if (!args.empty())
    programDir = args[0];
  else
    qor::platform::fs::CurrentDirectory(&programDir);

  int rc = 0;
  {
    mci::MciModule module(programDir);
    if (module.Load() == mci::StartUp::kNoSettingsFile) {
      ui::MessageBox("Can not open QORMCI.INI or QOR3.INI", "File open error", ui::Icon::kNone,
                     ui::Buttons::kOkCancel);
      return 1;
    }
    qor::connectors::modem::ModemFrame frame(module, {mci::kMciCaption, false, false});
    // A call that lost its dial script ends the program.
    module.SetEndHandler([&frame] { frame.close(); });
    frame.show();
    frame.Start();
    rc = app.Run();
    if (module.EndRequested()) rc = 1;
    // A call still running when the window closes is aborted; its waits end at once.
    if (!module.StopCall(30000)) std::quick_exit(rc);
  }
  return rc;
}
