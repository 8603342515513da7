// Single instance for a window program, and the messages other copies send
// it ("restore", "run-now"), delivered on the interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/kernel/kernel.h"

class QMainWindow;
class QObject;

namespace qor::platform::qt {

class InstanceLink {
 public:
  InstanceLink() = default;
  ~InstanceLink();
  InstanceLink(const InstanceLink&) = delete;
  InstanceLink& operator=(const InstanceLink&) = delete;

  // True when this copy now owns the title; false when another copy runs
  // (it is then asked to restore itself unless restoreOther is false).
  bool Acquire(std::string_view title, bool restoreOther = true);
  // A handler for one message text, run on the interface thread. "restore"
  // is handled for the frame given to Listen unless a handler replaces it.
  void On(std::string message, std::function<void()> handler);
  // Starts taking messages; context is the object whose thread runs them.
  bool Listen(QMainWindow* frame);
  void Stop();

  static bool Send(std::string_view title, std::string_view message);
  // Sends a message and waits, at most timeoutMs, until the running copy has
  // run its handler. False when none listens, the time passes or the copy
  // has no handler for it.
  static bool Request(std::string_view title, std::string_view message, std::int64_t timeoutMs);

 private:
  kernel::SingleInstance instance_;
  std::map<std::string, std::function<void()>> handlers_;
  QMainWindow* frame_ = nullptr;
};

}  // namespace qor::platform::qt
