#include "transports/smtprecv/publish.h"

#include "platform/fs/fs.h"
#include "transports/common/pairs.h"
#include "transports/common/service.h"

namespace qor::transports::smtprecv {

PublishOutcome PublishInboundPair(int slot, std::string_view srvDir, std::string_view tempEnvelope,
                                  std::string_view tempData, std::mutex& namingLock,
                                  const NameDraw& draw) {
  namespace fs = platform::fs;
  PublishOutcome r;
  {
    std::lock_guard<std::mutex> lock(namingLock);
    for (;;) {
      unsigned n = draw();
      std::string data = ServerFinalDataName(srvDir, n);
      std::string envelope = ServerFinalEnvelopeName(srvDir, n);
      // A stray envelope of that name would pair with our data file for a
      // moment; take a name whose two halves are both free.
      if (fs::Exists(envelope)) continue;
      PrintLog(slot, 8, "Renaming:  %s => %s ", std::string(tempData).c_str(), data.c_str());
      int rc = fs::RenameNoReplace(tempData, data);
      if (rc == fs::kFileExists) continue;
      if (rc != fs::kOk) {
        PrintLog(slot, 0, "Could not rename file: %s (%d)", std::string(tempData).c_str(), rc);
        return r;
      }
      rc = fs::RenameNoReplace(tempEnvelope, envelope);
      if (rc == fs::kOk) {
        r.envelope = std::move(envelope);
        r.data = std::move(data);
        break;
      }
      int back = fs::RenameNoReplace(data, tempData);
      if (rc == fs::kFileExists && back == fs::kOk) continue;
      PrintLog(slot, 0, "Could not rename file: %s (%d)", std::string(tempEnvelope).c_str(), rc);
      if (back != fs::kOk) {
        // It cannot go back: no half pair stays under a final name.
        PrintLog(slot, 0, "Could not rename file: %s (%d)", data.c_str(), back);
        fs::Remove(data);
      }
      return r;
    }
  }
  int rc = fs::SyncDirectory(srvDir);
  if (rc != fs::kOk) {
    PrintLog(slot, 0, "Could not sync directory: %s (%d)", std::string(srvDir).c_str(), rc);
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace qor::transports::smtprecv
