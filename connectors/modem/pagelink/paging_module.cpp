#include "connectors/modem/pagelink/paging_module.h"

#include "connectors/modem/pagelink/paging_session.h"

namespace qor::connectors::pagelink {

PagingModule::PagingModule(std::string programDir, modem::PortOpener opener)
    : ModemModule(1, 2), programDir_(std::move(programDir)), opener_(std::move(opener)) {}

PagingModule::~PagingModule() { StopCall(60000); }

bool PagingModule::Load() {
  // The module starts with debug off whatever the settings say.
  SetDebug(false);
  return LoadPagingSettings(programDir_, Log(), &settings_);
}

bool PagingModule::RunCall() {
  if (!Log().Open()) return true;
  PagingSession session(settings_, Log(), Line(), opener_);
  session.Run();
  Log().Close();
  return true;
}

}  // namespace qor::connectors::pagelink
