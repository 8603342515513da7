#include "connectors/modem/mcilink/mci_module.h"

#include "connectors/modem/common/queue_files.h"
#include "connectors/modem/mcilink/mci_files.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::connectors::mcilink {

MciModule::MciModule(std::string programDir, MciCall::PortOpener opener)
    : ModemModule(60, 3), programDir_(std::move(programDir)), opener_(std::move(opener)) {}

MciModule::~MciModule() { StopCall(60000); }

StartUp MciModule::Load() {
  StartUp result = LoadMciSettings(programDir_, Log(), &settings_);
  startUp_ = result;
  Timing().SetInterval(60);
  SetDebug(settings_.debug);
  return result;
}

bool MciModule::RunCall() {
  namespace fs = platform::fs;
  // A missing log folder must not make every call silent: the log goes to
  // the program directory and says why.
  std::string note;
  if (!settings_.logDir.empty() && !fs::IsDirectory(settings_.logDir)) {
    note = "Cannot find directory " + fs::NativePath(settings_.logDir) + ": the log is written in " +
           fs::NativePath(programDir_);
    Log().SetPath(fs::Join(programDir_, "QOR3MCI.LOG"));
  }
  if (!Log().Open()) return true;
  if (!note.empty()) Log().Write(note);
  if (startUp_ != StartUp::kLoaded) {
    Log().Write(startUp_ == StartUp::kNoSection ? "Cannot find [MCIMAIL] section in QOR.INI: no call is made"
                                                : "Cannot find DIR= keyword in QOR.INI: no call is made");
    Log().Close();
    return true;
  }
  if (!fs::IsDirectory(settings_.moduleDir)) {
    Log().Write("Cannot find directory " + fs::NativePath(settings_.moduleDir) + ": no call is made");
    Log().Close();
    return true;
  }
  // What a killed call left half-written.
  for (const char* sub : {"IN", "ERROR", "RECEIPT", kLinkFolder})
    modem::SweepTemporaries(fs::Join(settings_.moduleDir, sub), Log());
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
