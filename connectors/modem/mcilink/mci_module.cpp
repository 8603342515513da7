#include "connectors/modem/mcilink/mci_module.h"

#include "platform/clock/clock.h"

namespace qor::connectors::mcilink {

MciModule::MciModule(std::string programDir, MciCall::PortOpener opener)
    : ModemModule(60, 3), programDir_(std::move(programDir)), opener_(std::move(opener)) {}

MciModule::~MciModule() { StopCall(60000); }

StartUp MciModule::Load() {
  StartUp result = LoadMciSettings(programDir_, Log(), &settings_);
  Timing().SetInterval(60);
  SetDebug(settings_.debug);
  return result;
}

bool MciModule::RunCall() {
  if (!Log().Open()) return true;
  MciCall call(settings_, Log(), Line(), Timing(), opener_);
  bool goOn = call.RunAccounts();
  Log().Close();
  return goOn;
}

void MciModule::AfterTick() {
  Timing().SetInterval(modem::OfficeInterval(platform::clock::LocalNow(), settings_.officeInt, settings_.intNight,
                                             settings_.officeStart, settings_.officeEnd));
}

}  // namespace qor::connectors::mcilink
