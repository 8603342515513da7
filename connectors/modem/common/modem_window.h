// The window both modem modules share: the top strip ("Immediate", "Abort",
// the two labels, "Debug") over the log view, wired to the module. No logic
// of its own.
#pragma once

#include <string>

#include "connectors/modem/common/modem_module.h"
#include "platform/qt/frame_window.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qor::connectors::modem {

struct FrameLook {
  std::string caption;       // "QOR MCI Release 3.1 Build 101"
  bool memoReadOnly = false;
  bool memoBothScrollBars = false;   // and no word wrap
};

class ModemFrame : public platform::qt::FrameWindow {
 public:
  static constexpr int kTimer1 = 1;
  static constexpr int kStopWatch = 2;

  ModemFrame(ModemModule& module, const FrameLook& look);
  ~ModemFrame() override;

  // Starts the one-second timer, and ends the program on a stop signal.
  void Start();
  // Puts the controls in line with the module.
  void Refresh();

  QPushButton* Button1() const { return button1_; }
  QPushButton* Button2() const { return button2_; }
  QLabel* Label1() const { return label1_; }
  QLabel* Label2() const { return label2_; }
  QCheckBox* CheckBox1() const { return checkBox1_; }
  QPlainTextEdit* Memo1() const { return memo1_; }

 private:
  void ShowLine(const std::string& line, std::size_t removed);

  ModemModule& module_;
  QPushButton* button1_ = nullptr;
  QPushButton* button2_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QCheckBox* checkBox1_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
};

}  // namespace qor::connectors::modem
