// mcilink: the MCI Mail module on the shared modem frame.
#pragma once

#include <string>

#include "connectors/modem/common/modem_module.h"
#include "connectors/modem/mcilink/mci_call.h"
#include "connectors/modem/mcilink/mci_settings.h"

namespace qor::connectors::mcilink {

inline constexpr const char* kMciCaption = "QOR MCI Release 3.1 Build 101";
inline constexpr const char* kMciTitle = "QOR 3.1 MCI Mail";

class MciModule : public modem::ModemModule {
 public:
  explicit MciModule(std::string programDir, MciCall::PortOpener opener = OpenSerialPort);
  ~MciModule() override;

  // The start-up: settings, log name, debug flag.
  StartUp Load();
  const MciSettings& Settings() const { return settings_; }

 protected:
  bool RunCall() override;
  void AfterTick() override;

 private:
  // Opens the log; when its folder is missing, in the program directory,
  // saying why.
  bool OpenLog();
  // What killed calls left behind: old temporaries, and links to error
  // reports of outbound files no longer queued.
  bool LeftoversFound();
  void SweepLeftovers();

  std::string programDir_;
  MciCall::PortOpener opener_;
  MciSettings settings_;
  StartUp startUp_ = StartUp::kNoSettingsFile;
};

}  // namespace qor::connectors::mcilink
