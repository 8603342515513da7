#include "sitedesk/program.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/console/console.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "sitedesk/server.h"
#include "sitedesk/sitedesk_state.h"

namespace qor::sitedesk {
namespace {

namespace console = platform::console;
namespace kernel = platform::kernel;

// The address to listen on: any, unless QOR_SITEDESK_BIND names one (tests
// keep the server on loopback).
std::uint32_t BindAddress(WebLogger& log) {
  const char* bind = std::getenv("QOR_SITEDESK_BIND");
  if (bind == nullptr || *bind == '\0') return 0;
  std::optional<std::uint32_t> ip = platform::net::ParseIPv4(bind);
  if (!ip) {
    log.LogF(kProgramTag, 0, "QOR_SITEDESK_BIND is no address: %s", bind);
    return 0xffffffffu;
  }
  return *ip;
}

class Program {
 public:
  explicit Program(std::string gatewayDir) : state_(std::move(gatewayDir), true) {}
  int Run();

 private:
  int ErrorExit() {
    state_.Log().Log(kProgramTag, 0, "Program ended by error");
    return 1;
  }
  void KeyboardThread();
  void HandleKey(int key);

  SitedeskState state_;
  NotFoundRouter router_;
  std::optional<HttpServer> server_;
  kernel::Event endEvent_{true, false};
};

int Program::Run() {
  WebLogger& log = state_.Log();
  std::string title = std::string("Sitedesk ver ") + kProductVersion;
  console::SetTitle(title);
  log.LogF(kProgramTag, 0, "QOR Sitedesk ver %s  %s", kProductVersion, __DATE__);

  state_.ReadSitedeskSettings(true);
  const int port = state_.Settings()->settings.port;
  server_.emplace(state_, router_);
  server_->SetOnListenerError([this] { endEvent_.Set(); });
  const std::uint32_t ip = BindAddress(log);
  if (ip == 0xffffffffu || !server_->OpenListenSocket(ip, port)) {
    log.Log(kProgramTag, 0, "Error creating net connection");
    return ErrorExit();
  }

  kernel::InstallStopSignals();
  console::Open();
  std::thread keyboard;
  try {
    keyboard = std::thread([this] { KeyboardThread(); });
  } catch (const std::system_error&) {
    log.Log(kProgramTag, 0, "Create Main Thread Failed");
    log.Log(kProgramTag, 0, "Error creating workers");
    console::Restore();
    return ErrorExit();
  }
  if (!server_->StartListener()) {
    log.Log(kProgramTag, 0, "Create Listner Thread Failed");
    log.Log(kProgramTag, 0, "Error creating workers");
    endEvent_.Set();
    keyboard.join();
    console::Restore();
    return ErrorExit();
  }
  log.Log(kProgramTag, 0, "Program started. Press 'q' to quit");

  // Ctrl+C and a terminate signal end the program as a quit key does.
  while (!endEvent_.Wait(200)) {
    if (kernel::StopSignalled()) endEvent_.Set();
  }

  log.Log(kProgramTag, 0, "Program terminated");
  server_->Stop();
  keyboard.join();
  console::Restore();
  return 0;
}

void Program::KeyboardThread() {
  while (!endEvent_.IsSet()) {
    int key = console::KeyWaiting() ? console::ReadKey() : -1;
    if (key < 0) {
      endEvent_.Wait(100);
      continue;
    }
    HandleKey(key);
  }
}

void Program::HandleKey(int key) {
  switch (std::toupper(key)) {
    case 'I': {
      char line[64];
      std::snprintf(line, sizeof line, "Debug:          %d\n", state_.Settings()->settings.debug);
      console::Write("\nQOR.INI data\n");
      console::Write(line);
      break;
    }
    case 'R':
      console::Write("Reading QOR.INI\n");
      state_.ReadSitedeskSettings(true);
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
      endEvent_.Set();
      break;
    default:
      break;
  }
}

}  // namespace

int RunSitedesk(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    console::WriteError("usage: sitedesk [gateway directory]\n");
    return 1;
  }
  std::string dir;
  if (args.size() == 1) {
    dir = args[0];
  } else {
    platform::fs::CurrentDirectory(&dir);
  }
  Program program(std::move(dir));
  return program.Run();
}

}  // namespace qor::sitedesk
