#include "platform/qt/instance_link.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>

namespace qor::platform::qt {

InstanceLink::~InstanceLink() { Stop(); }

bool InstanceLink::Acquire(std::string_view title) {
  if (instance_.Acquire(title)) return true;
  kernel::SendToInstance(title, "restore");
  return false;
}

void InstanceLink::On(std::string message, std::function<void()> handler) {
  handlers_[std::move(message)] = std::move(handler);
}

bool InstanceLink::Listen(QMainWindow* frame) {
  frame_ = frame;
  if (!handlers_.count("restore")) {
    On("restore", [this] {
      if (!frame_) return;
      frame_->showNormal();
      frame_->raise();
      frame_->activateWindow();
    });
  }
  QPointer<QMainWindow> target(frame);
  return instance_.Listen([this, target](const std::string& message) {
    if (!target) return;
    QMetaObject::invokeMethod(
        target.data(),
        [this, message] {
          auto it = handlers_.find(message);
          if (it != handlers_.end() && it->second) it->second();
        },
        Qt::QueuedConnection);
  });
}

void InstanceLink::Stop() { instance_.Stop(); }

bool InstanceLink::Send(std::string_view title, std::string_view message) {
  return kernel::SendToInstance(title, message);
}

}  // namespace qor::platform::qt
