#include "connectors/modem/mcilink/mci_module.h"

#include "connectors/modem/common/queue_files.h"
#include "connectors/modem/mcilink/mci_files.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::connectors::mcilink {

MciModule::MciModule(std::string programDir, MciCall::PortOpener opener)
    : ModemModule(60, 3), programDir_(std::move(programDir)), opener_(std::move(opener)) {}

MciModule::~MciModule() { StopCall(60000); }

namespace fs = platform::fs;

namespace {
// The folders of the module directory that only mcilink writes.
constexpr const char* kOwnFolders[] = {"IN", "ERROR", "RECEIPT", kLinkFolder};
}  // namespace

StartUp MciModule::Load() {
  StartUp result = LoadMciSettings(programDir_, Log(), &settings_);
  startUp_ = result;
  Timing().SetInterval(60);
  SetDebug(settings_.debug);
  // Leftovers go at start, not only at the first call an interval later.
  if (result == StartUp::kLoaded && fs::IsDirectory(settings_.moduleDir) && LeftoversFound() && OpenLog()) {
    SweepLeftovers();
    Log().Close();
  }
  return result;
}

bool MciModule::OpenLog() {
  // A missing log folder must not make every call silent: the log goes to
  // the program directory and says why.
  std::string note;
  if (!settings_.logDir.empty() && !fs::IsDirectory(settings_.logDir)) {
    note = "Cannot find directory " + fs::NativePath(settings_.logDir) + ": the log is written in " +
           fs::NativePath(programDir_);
    Log().SetPath(fs::Join(programDir_, "QOR3MCI.LOG"));
  }
  if (!Log().Open()) return false;
  if (!note.empty()) Log().Write(note);
  return true;
}

bool MciModule::LeftoversFound() {
  for (const char* sub : kOwnFolders)
    if (modem::HasStaleTemporaries(fs::Join(settings_.moduleDir, sub))) return true;
  const std::string links = fs::Join(settings_.moduleDir, kLinkFolder);
  for (const fs::DirEntry& e : fs::FindFiles(links, "*"))
    if (!e.is_directory && !fs::Exists(fs::Join(fs::Join(settings_.moduleDir, "OUT"), e.name))) return true;
  return false;
}

void MciModule::SweepLeftovers() {
  for (const char* sub : kOwnFolders) modem::SweepTemporaries(fs::Join(settings_.moduleDir, sub), Log());
  // The report of a file that left OUT some other way stays; its link goes.
  const std::string links = fs::Join(settings_.moduleDir, kLinkFolder);
  for (const fs::DirEntry& e : fs::FindFiles(links, "*")) {
    if (e.is_directory || e.name.ends_with(modem::kTemporaryExtension) ||
        fs::Exists(fs::Join(fs::Join(settings_.moduleDir, "OUT"), e.name)))
      continue;
    const std::string path = fs::Join(links, e.name);
    if (fs::Remove(path) == fs::kOk) Log().Write("Removed leftover file: " + fs::NativePath(path));
  }
}

bool MciModule::RunCall() {
  if (!OpenLog()) return true;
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
  SweepLeftovers();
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
