// pagelink <program directory>: delivers queued pages and SMS messages
// through the providers' dial-in services.
#include <cstdlib>

#include "connectors/modem/common/modem_window.h"
#include "connectors/modem/pagelink/paging_module.h"
#include "platform/cmdline/usage.h"
#include "platform/fs/fs.h"
#include "platform/qt/window_app.h"
#include "platform/ui/ui.h"

namespace ui = qor::platform::ui;
namespace page = qor::connectors::pagelink;

int main(int argc, char** argv) {
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(qor::platform::qt::OwnArguments(argc, argv),
                                   "usage: pagelink [program directory]"))
    return cmdline::kUsageExit;
  qor::platform::qt::WindowApplication app(argc, argv, page::kPageTitle);
  const std::vector<std::string>& args = app.Arguments();
  std::string programDir;
  if (!args.empty())
    programDir = args[0];
  else
    qor::platform::fs::CurrentDirectory(&programDir);

  int rc = 0;
  {
    page::PagingModule module(programDir);
    if (!module.Load()) {
      ui::MessageBox("Error opening QOR3.INI", "Critical Error", ui::Icon::kNone, ui::Buttons::kOk);
      return 1;
    }
    qor::connectors::modem::ModemFrame frame(module, {page::kPageCaption, true, true});
    frame.show();
    frame.Start();
    rc = app.Run();
    // A call still running when the window closes is aborted; its waits end at once.
    if (!module.StopCall(30000)) std::quick_exit(rc);
  }
  return rc;
}
