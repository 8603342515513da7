/*
 * Ties the kernel's single-instance channel to a Qt window: a message that arrives is queued to
 * the window's thread, where the handler stored under exactly that text runs. The usual order is
 * Acquire, then On for the program's own handlers, then Listen, which adds a default for "restore"
 * if none is set.
 */
#include "platform/qt/instance_link.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>

namespace qor::platform::qt {

InstanceLink::~InstanceLink() { Stop(); }

bool InstanceLink::Acquire(std::string_view title, bool restoreOther) {
  if (instance_.Acquire(title)) return true;
  // The send's result is not passed on: Acquire returns false whether or not the other copy got
  // the message.
  if (restoreOther) kernel::SendToInstance(title, "restore");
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
  return instance_.Listen([this, target](const std::string& message, std::shared_ptr<kernel::InstanceReply> reply) {
    if (!target) return;
    // A requester hears back once the handler has run; a message nobody
    // handles, or one dropped with the frame, ends its exchange unanswered.
    QMetaObject::invokeMethod(
        target.data(),
        [this, message, reply] {
          // Looked up when the queued call runs and not when the message arrives, so a handler
          // replaced in between is the one used.
          auto it = handlers_.find(message);
          if (it == handlers_.end() || !it->second) return;
          it->second();
          reply->Send("done");
        },
        Qt::QueuedConnection);
  });
}

void InstanceLink::Stop() { instance_.Stop(); }

bool InstanceLink::Send(std::string_view title, std::string_view message) {
  return kernel::SendToInstance(title, message);
}

bool InstanceLink::Request(std::string_view title, std::string_view message, std::int64_t timeoutMs) {
  return kernel::RequestInstance(title, message, timeoutMs);
}

}  // namespace qor::platform::qt
