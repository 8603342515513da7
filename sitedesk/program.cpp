#include "sitedesk/program.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "sitedesk/router.h"
#include "sitedesk/server.h"
#include "sitedesk/sitedesk_state.h"
#include "transports/common/console_service.h"

namespace qor::sitedesk {
namespace {

namespace console = platform::console;
namespace kernel = platform::kernel;

// The address to listen on: any, unless QOR_SITEDESK_BIND names one (tests
// keep the server on loopback).
std::uint32_t BindAddress(WebLogger& log) {
  const std::optional<std::string> bind = kernel::GetEnv("QOR_SITEDESK_BIND");
  if (!bind || bind->empty()) return 0;
  std::optional<std::uint32_t> ip = platform::net::ParseIPv4(*bind);
  if (!ip) {
    log.LogF(kProgramTag, 0, "QOR_SITEDESK_BIND is no address: %s", bind->c_str());
    return 0xffffffffu;
  }
  return *ip;
}

class Program {
 public:
  explicit Program(std::string gatewayDir)
      : service_(Identity()), state_(std::move(gatewayDir), true) {}
  int Run();

 private:
  static transports::ServiceIdentity Identity() {
    transports::ServiceIdentity id;
    id.title = std::string("Sitedesk ver ") + kProductVersion;
    return id;
  }
  int ErrorExit() {
    state_.Log().Log(kProgramTag, 0, "Program ended by error");
    return 1;
  }
  void HandleKey(int key);
  // The settings and the user table; a user directory that cannot be read
  // leaves the table empty.
  void ReadSettings() {
    try {
      state_.ReadSitedeskSettings(true);
    } catch (const DirectoryFault&) {
    }
  }

  // The skeleton's loop takes the keys and the stop signals; the log, the
  // title and the settings are this program's own.
  transports::ConsoleService service_;
  SitedeskState state_;
  SitedeskRouter router_;
  kernel::Event endEvent_{true, false};   // outlives the server, whose listener may set it
  std::optional<HttpServer> server_;
};

int Program::Run() {
  WebLogger& log = state_.Log();
  console::SetTitle(service_.Identity().title);
  log.LogF(kProgramTag, 0, "QOR Sitedesk ver %s  %s", kProductVersion, __DATE__);

  ReadSettings();
  if (state_.Settings()->settings.password.empty())
    log.Log(kProgramTag, 0, "The administrator's pages are closed until PW is set in [WWWService] of QOR3.INI");
  const int port = state_.Settings()->settings.port;
  server_.emplace(state_, router_);
  server_->SetOnListenerError([this] { endEvent_.Set(); });
  const std::uint32_t ip = BindAddress(log);
  if (ip == 0xffffffffu || !server_->OpenListenSocket(ip, port)) {
    log.Log(kProgramTag, 0, "Error creating net connection");
    return ErrorExit();
  }
  if (!server_->StartListener()) {
    log.Log(kProgramTag, 0, "Create Listner Thread Failed");
    log.Log(kProgramTag, 0, "Error creating workers");
    return ErrorExit();
  }
  // Ctrl+C and a terminate signal end the program as a quit key does; caught
  // before the start line, so a signal sent on seeing it ends in order.
  kernel::InstallStopSignals();
  log.Log(kProgramTag, 0, "Program started. Press 'q' to quit");
  console::Open();
  service_.RunLoop(
      [this] {
        if (endEvent_.Wait(200)) service_.RequestEnd();
      },
      [this](int key) { HandleKey(key); });

  log.Log(kProgramTag, 0, "Program terminated");
  server_->Stop();
  console::Restore();
  return 0;
}

void Program::HandleKey(int key) {
  switch (key) {
    case 'I': {
      char line[64];
      std::snprintf(line, sizeof line, "Debug:          %d\n", state_.Settings()->settings.debug);
      console::Write("\nQOR.INI data\n");
      console::Write(line);
      break;
    }
    case 'R':
      console::Write("Reading QOR.INI\n");
      ReadSettings();
      break;
    case 'U': {
      std::string text = "Used threads:\n";
      for (int slot : server_->BusySlots()) text += "   Thread " + std::to_string(slot) + "\n";
      console::Write(text);
      break;
    }
    case 'X':
    case 'Q':
    case console::kEsc:
      service_.RequestEnd();
      break;
    default:
      break;
  }
}

}  // namespace

int RunSitedesk(const std::vector<std::string>& args) {
  Program program(transports::ConsoleService::WorkingDirectory(args));
  return program.Run();
}

}  // namespace qor::sitedesk
