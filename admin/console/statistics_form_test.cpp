// The statistics dialog under the offscreen platform: the values of two
// selected users, "&Reset All" with its box, and zeros the next time.
#include "admin/console/statistics_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "admin/console/testing/admin_test_window.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/qt/testing/qt_test_app.h"

namespace qor::admin {
namespace {

namespace ui = platform::ui;

// Initialised when the program loads, before a test runs; storing the result is what allows the
// call at namespace scope.
const auto* const kApp = qor::platform::qt::testing::AddQtTestApp("admin_mail_forms");

struct Started : testing::StartedForms {
  // Changes two counters of record n in PRIV.DB and leaves its other fields as read.
  void Usage(std::int32_t n, std::int32_t internet, std::int32_t sent) {
    core::UserRecordFile& f = s.gateway.Users.UserFile;
    core::UserRecord r;
    f.Reset();
    f.Seek(n);
    ASSERT_EQ(f.Read(r), 0);
    r.SetInternetUsage(internet);
    r.SetMessagesSent(sent);
    // Reading moved the file on by one record, so it must go back to n or the write would hit the
    // next one.
    f.Seek(n);
    ASSERT_EQ(f.Write(r), 0);
    f.Close();
  }
};

TEST(StatisticsForm, SelectedUsersThenResetAll) {
  Started st;
  st.Usage(1, 3000, 4);
  st.Usage(2, 1500, 1);
  st.s.propertiesKind = 42;
  int shown = 0;
  // Runs for each dialog shown, so the modal call can be driven from here; shown tells the first
  // opening from the second.
  SetDialogShownHook([&](QDialog* d) {
    auto* w = dynamic_cast<StatisticsWindow*>(d);
    ASSERT_NE(w, nullptr);
    ++shown;
    if (shown == 1) {
      EXPECT_EQ(w->windowTitle().toStdString(), "QOR Statistics for Selected Users");
      EXPECT_EQ(w->LastReset()->text().toStdString(), "-");
      EXPECT_EQ(w->MessagesSent()->text().toStdString(), "5");
      // 3000 / 1024 is 2 and 1500 / 1024 is 1, which makes 3; dividing the sum of 4500 would give
      // 4.
      EXPECT_EQ(w->Total(kStatInternet)->text().toStdString(), "3 kb");
      EXPECT_TRUE(w->CloseButton()->isDefault());
      testing::SaveShot(d, "steer32-statistics.png");
      // The expected box must be queued before the click, because the reset shows it while click()
      // is still running.
      st.boxes->Expect("QOR Statistics has been reset.", ui::kIdOk, "QOR Administrator");
      w->ResetButton()->click();
      // The dialog keeps what it showed before the reset.
      EXPECT_EQ(w->Total(kStatInternet)->text().toStdString(), "3 kb");
    } else {
      EXPECT_EQ(w->Total(kStatInternet)->text().toStdString(), "0 kb");
      EXPECT_EQ(w->MessagesSent()->text().toStdString(), "0");
      EXPECT_NE(w->LastReset()->text().toStdString(), "-");
    }
    // Without this click the modal dialog would not end and Statistics1Click would not return.
    w->CloseButton()->click();
  });
  EXPECT_TRUE(Statistics1Click(nullptr, st.s, {1, 2}));
  EXPECT_TRUE(platform::fs::Exists(st.gw.File("STAT.TXT")));
  // A new window reads the files again, which is why it shows zeros and a reset date.
  EXPECT_TRUE(Statistics1Click(nullptr, st.s, {1}));
  EXPECT_EQ(shown, 2);
  // Nothing selected: no dialog.
  EXPECT_FALSE(Statistics1Click(nullptr, st.s, {}));
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace qor::admin
