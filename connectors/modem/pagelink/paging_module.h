// pagelink: the paging and SMS module on the shared modem frame.
#pragma once

#include <string>

#include "connectors/modem/common/modem_module.h"
#include "connectors/modem/common/port_opener.h"
#include "connectors/modem/pagelink/paging_settings.h"

namespace qor::connectors::pagelink {

inline constexpr const char* kPageCaption = "QOR Paging Release 3.1 Build 103";
inline constexpr const char* kPageTitle = "QOR 3.1 Paging";

class PagingModule : public modem::ModemModule {
 public:
  explicit PagingModule(std::string programDir, modem::PortOpener opener = modem::OpenSerialPort);
  ~PagingModule() override;

  // The start-up; false when neither settings file could be opened.
  bool Load();
  const PagingSettings& Settings() const { return settings_; }

 protected:
  bool RunCall() override;

 private:
  std::string programDir_;
  modem::PortOpener opener_;
  PagingSettings settings_;
};

}  // namespace qor::connectors::pagelink
