#include "admin/console/key_job_views.h"

#include <algorithm>

#include "admin/console/key_job_rows.h"
#include "core/check_file.h"
#include "core/file_utils.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace clk = platform::clock;
namespace fs = platform::fs;
namespace kernel = platform::kernel;
namespace ui = platform::ui;

namespace {

// Reads a file as others may be writing it; false when it cannot be opened.
bool ReadShared(const std::string& name, std::string* text) {
  fs::File f;
  if (fs::Open(name, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &f) != 0) return false;
  int rc = f.ReadAll(text);
  f.Close();
  return rc == 0;
}

// Runs PGP.EXE -kv into KEYS.TXT and waits for it, the interface alive
// meanwhile. A run that outlasts waitMs is stopped and its half listing
// dropped.
void MakeListing(const core::GatewayState& g, const std::string& pgpDir, std::int64_t waitMs) {
  const std::string exe = fs::Join(pgpDir, "PGP.EXE");
  if (core::CheckFile(g, exe, false, true) != 0) {
    ui::MessageBox("Could not find PGP.EXE!", "Error 2", ui::Icon::kWarning);
    return;
  }
  const std::string keys = fs::Join(pgpDir, "KEYS.TXT");
  core::DeleteMatchingFiles(g, keys);
  kernel::ChildSetup setup;
  setup.workingDir = fs::NativePath(pgpDir);
  // The program wants TZ empty; our own local time must not change with it.
  setup.environment = {{"TZ", ""}};
  setup.outputFile = fs::NativePath(keys);
  int pid = kernel::StartProcess({fs::NativePath(exe), "-kv"}, setup);
  if (pid < 0) {
    fs::Remove(keys);   // the empty file a start that failed may leave
    ui::MessageBox("Could not start PGP.EXE", "Error", ui::Icon::kWarning);
    return;
  }
  // The wait runs on the platform's clock, so a test clock can pass it.
  const std::int64_t deadline = clk::MonotonicMillis() + waitMs;
  for (;;) {
    if (kernel::WaitProcess(pid, 0)) return;
    ui::PumpOne();
    if (clk::MonotonicMillis() >= deadline) break;
    clk::Sleep(50);
  }
  kernel::KillProcess(pid);
  fs::Remove(keys);
}

}  // namespace

std::vector<ViewRow> PgpKeyView(const AdminState& state, bool newListing, std::int64_t waitMs) {
  const core::GatewayState& g = state.gateway;
  ui::BusyCursor busy;
  const std::string pgpDir = g.Path("PGP");
  const std::string keys = fs::Join(pgpDir, "KEYS.TXT");
  if (newListing || core::CheckFile(g, keys, false, true) != 0) MakeListing(g, pgpDir, waitMs);
  std::vector<std::string> lines;
  if (core::CheckFile(g, keys, false, true) == 0) {
    std::string text;
    if (ReadShared(keys, &text)) lines = platform::text::SplitLines(text);
    else ui::MessageBox("KEYS.TXT could not be read!", "Error 5", ui::Icon::kWarning);
  }
  return PgpKeyRows(lines);
}

JobView JobListView(const AdminState& state) {
  JobView v;
  const std::string& dir = state.Records().PagehandSettings.Dir;
  if (dir.empty()) {
    v.rows.push_back({"Setup is not completed!!!", "Stop_bmp"});
    v.listRows.push_back(v.rows.back().text + "\t\t");
  } else {
    const std::string path = state.gateway.Path(dir);
    std::vector<std::pair<ViewRow, std::string>> jobs;
    for (const fs::DirEntry& e : fs::FindFiles(path, "*.JOB")) {
      if (e.is_directory) continue;
      std::string text;
      bool opened = ReadShared(fs::Join(path, e.name), &text);
      jobs.push_back({{JobRowText(e.name, opened, opened ? platform::text::SplitLines(text) : std::vector<std::string>{}),
                       "PagehndJob_Bmp"},
                      e.name});
    }
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const auto& a, const auto& b) { return platform::text::LessNoCaseCp1252(a.first.text, b.first.text); });
    for (auto& [row, name] : jobs) {
      v.listRows.push_back(row.text + "\t\t" + name);
      v.rows.push_back(std::move(row));
    }
  }
  v.status = std::to_string(v.rows.size()) + " Jobs";
  return v;
}

}  // namespace qor::admin
