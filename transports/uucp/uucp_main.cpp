// uucp <module directory>: exchanges mail with one UUCP host over TCP.
#include <cstdlib>

#include "platform/cmdline/usage.h"
#include "platform/qt/window_app.h"
#include "platform/ui/ui.h"
#include "transports/common/ras_share.h"
#include "transports/uucp/document.h"
#include "transports/uucp/settings.h"
#include "transports/uucp/uucp_window.h"

namespace ui = qor::platform::ui;
namespace uucp = qor::transports::uucp;

int main(int argc, char** argv) {
  namespace cmdline = qor::platform::cmdline;
  if (cmdline::RejectUnknownOption(qor::platform::qt::OwnArguments(argc, argv),
                                   "usage: uucp [module directory]"))
    return cmdline::kUsageExit;
  qor::platform::qt::WindowApplication app(argc, argv, "UUCP");
  const std::vector<std::string>& args = app.Arguments();

  uucp::UucpSettings settings;
  std::string failure = uucp::LoadSettings(args.empty() ? std::string() : args[0], &settings);
  if (!failure.empty()) {
    ui::MessageBox(failure, "UUCP", ui::Icon::kStop, ui::Buttons::kOk);
    return 1;
  }
  int rc = 0;
  {
    uucp::CUUCPDoc doc(settings);
    if (settings.dialUp) {
      int joined = doc.DialUp().Init(settings.dialEntry, settings.dialUser, settings.dialPassword,
                                     settings.idleTimeOut, settings.reDialTitle);
      if (joined != qor::transports::kRasCreated && joined != qor::transports::kRasJoined) {
        ui::MessageBox(qor::transports::RasInitFailureText(joined), "UUCP", ui::Icon::kStop,
                       ui::Buttons::kOk);
        return 1;
      }
    }
    uucp::UucpFrame frame(doc);
    frame.show();
    frame.OnInitialUpdate();
    rc = app.Run();
    // A worker that did not end within its bound after the cancel cannot be
    // joined; the process ends without waiting for it.
    if (!frame.WorkerJoined()) std::quick_exit(rc);
  }
  return rc;
}
