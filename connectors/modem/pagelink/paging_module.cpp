#include "connectors/modem/pagelink/paging_module.h"

#include "connectors/modem/common/queue_files.h"
#include "connectors/modem/pagelink/paging_session.h"
#include "platform/fs/fs.h"

namespace qor::connectors::pagelink {

PagingModule::PagingModule(std::string programDir, modem::PortOpener opener)
    : ModemModule(1, 2), programDir_(std::move(programDir)), opener_(std::move(opener)) {}

PagingModule::~PagingModule() { StopCall(60000); }

namespace {
constexpr const char* kSwept[] = {"OUT", "IN"};
}  // namespace

bool PagingModule::Load() {
  namespace fs = platform::fs;
  // The module starts with debug off whatever the settings say.
  SetDebug(false);
  if (!LoadPagingSettings(programDir_, Log(), &settings_)) return false;
  // Leftovers go at start, not only at the first call.
  if (!settings_.moduleDir.empty() && fs::IsDirectory(settings_.moduleDir)) {
    bool found = false;
    for (const char* sub : kSwept)
      found = found || modem::HasStaleTemporaries(fs::Join(settings_.moduleDir, sub), modem::kOwnTemporaries);
    if (found && Log().Open()) {
      for (const char* sub : kSwept)
        modem::SweepTemporaries(fs::Join(settings_.moduleDir, sub), Log(), modem::kOwnTemporaries);
      Log().Close();
    }
  }
  return true;
}

bool PagingModule::RunCall() {
  namespace fs = platform::fs;
  // The log lives in the module directory: when that is missing, the log
  // goes to the program directory and says why.
  const bool noDir = settings_.moduleDir.empty() || !fs::IsDirectory(settings_.moduleDir);
  if (noDir) Log().SetPath(fs::Join(programDir_, "QOR3PAGE.LOG"));
  if (!Log().Open()) return true;
  if (noDir) {
    Log().Write(settings_.moduleDir.empty() ? std::string("Cannot find DIR= keyword in [PAGING]: no call is made")
                                            : "Cannot find directory " + fs::NativePath(settings_.moduleDir) +
                                                  ": no call is made");
    Log().Close();
    Log().SetPath(settings_.logPath);
    return true;
  }
  // What a killed call left half-written.
  for (const char* sub : kSwept)
    modem::SweepTemporaries(fs::Join(settings_.moduleDir, sub), Log(), modem::kOwnTemporaries);
  PagingSession session(settings_, Log(), Line(), opener_);
  session.Run();
  Log().Close();
  return true;
}

}  // namespace qor::connectors::pagelink
