// The pages several setup dialogs share, as Qt widgets over the plain page
// structs: the scheduler (read-only office-hour fields stepped an hour at a
// time, intervals, weekday check list), the Win95/NT dialer and tracking.
#pragma once

#include <QAbstractSpinBox>
#include <QWidget>

#include <string>

#include "admin/setup/common/dialup_line.h"
#include "admin/setup/common/schedule_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace qor::admin::setup {

// A time text that the administrator cannot type into; its spin buttons move
// it by the page's step (an hour) through the time routine, wrapping at
// midnight, in the hour mode of the administrator.
class TimeField : public QAbstractSpinBox {
 public:
  TimeField(int hourMode, QWidget* parent = nullptr);
  void SetText(const std::string& text);
  std::string Text() const;
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

 private:
  int hourMode_;
};

class SchedulerPageForm : public QWidget {
 public:
  // groupCaption: "SMTP Scheduler:" and the like; messagesLabel the text
  // after the count ("Messages").
  SchedulerPageForm(const std::string& groupCaption, int hourMode, QWidget* parent = nullptr);
  void Show(const SchedulePage& page);
  void Collect(SchedulePage& page) const;
  TimeField* Start() const { return start_; }
  TimeField* End() const { return end_; }
  QListWidget* Days() const { return days_; }

 private:
  TimeField* start_;
  TimeField* end_;
  QLineEdit* officeInt_;
  QLineEdit* nightInt_;
  QLineEdit* messages_;
  QListWidget* days_;
};

class DialerPageForm : public QWidget {
 public:
  explicit DialerPageForm(QWidget* parent = nullptr);
  void Show(const DialerPage& page);
  void Collect(DialerPage& page) const;
  QCheckBox* Use() const { return use_; }
  QCheckBox* Pap() const { return pap_; }
  QLineEdit* Connection() const { return connection_; }

 private:
  void Enable();
  QCheckBox* use_;
  QLineEdit* connection_;
  QLineEdit* title_;
  QCheckBox* pap_;
  QLineEdit* login_;
  QLineEdit* password_;
};

class TrackingPageForm : public QWidget {
 public:
  // channelDir: the default directory is channelDir + "\LOG".
  TrackingPageForm(std::string channelDir, QWidget* parent = nullptr);
  void Show(const TrackingPage& page);
  void Collect(TrackingPage& page) const;
  QCheckBox* Enable() const { return on_; }
  QLineEdit* Directory() const { return dir_; }

 private:
  std::string channelDir_;
  QCheckBox* on_;
  QLineEdit* dir_;
};

}  // namespace qor::admin::setup
