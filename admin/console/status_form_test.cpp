// The status report's commands under the offscreen platform: the update
// boxes, the view, and a print to a PDF file (Cancel prints nothing).
#include "admin/console/status_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>

#include "admin/forms/small_dialogs.h"
#include "admin/console/startup.h"
#include "admin/console/testing/admin_gateway.h"
#include "core/testing/test_ui.h"
#include "platform/fs/fs.h"
#include "admin/console/testing/admin_test_window.h"

namespace qor::admin {
namespace {

using testing::AdminGateway;
namespace ui = platform::ui;
namespace fs = platform::fs;

using Started = testing::StartedForms;

TEST(StatusForm, UpdateShowAndPrintToPdf) {
  Started st;
  std::vector<std::string> status;
  StatusLine line = [&](const std::string& t) { status.push_back(t); };
  // Queued in advance, because the update shows its box before it returns.
  st.boxes->Expect("STATUS.TXT has been updated.", ui::kIdOk, "STATUS.TXT");
  UpdateStatusTxtClicked(st.s, line);
  // The empty text at the end proves that the status line is cleared again.
  EXPECT_EQ(status, (std::vector<std::string>{"Updating STATUS.TXT...", ""}));
  ASSERT_TRUE(fs::Exists(st.gw.File("STATUS.TXT")));

  StatusReportWindow view(st.s);
  view.show();
  // Lets the pending show and paint events run before the window is grabbed as a picture.
  QApplication::processEvents();
  EXPECT_TRUE(view.Text()->toPlainText().startsWith("******************* STATUS OF QOR INSTALLATION"));
  EXPECT_TRUE(view.grab().save(QString::fromStdString(testing::ArtifactsDir() + "/steer32-status.png")));

  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = st.gw.File("status.pdf");
  printer.setOutputFileName(QString::fromStdString(pdf));
  // Cancel in the print dialog: nothing printed, no status line.
  status.clear();
  // Rejects the print dialog as soon as it appears, which stands for Cancel.
  SetDialogShownHook([](QDialog* d) { d->reject(); });
  EXPECT_FALSE(PrintStatusTxtClicked(nullptr, st.s, printer, line));
  EXPECT_FALSE(fs::Exists(pdf));
  // The first status text comes after the dialog is accepted, so a cancelled print must leave this
  // list empty.
  EXPECT_TRUE(status.empty());

  // Replaces the rejecting hook; this one also checks that the dialog shown is the print dialog.
  SetDialogShownHook([](QDialog* d) {
    EXPECT_NE(dynamic_cast<QPrintDialog*>(d), nullptr);
    d->accept();
  });
  // Set again so that the second run prints to the PDF file whatever the cancelled dialog left in
  // the printer.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  EXPECT_TRUE(PrintStatusTxtClicked(nullptr, st.s, printer, line));
  EXPECT_EQ(status, (std::vector<std::string>{"Printing STATUS.TXT...", ""}));
  std::int64_t size = 0;
  ASSERT_EQ(fs::GetFileSize(pdf, &size), 0);
  // A rough lower bound that an empty or barely started file would miss; the signature below shows
  // that it is a PDF.
  EXPECT_GT(size, 1000);
  std::string head;
  fs::ReadFile(pdf, &head);
  EXPECT_EQ(head.substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace qor::admin
