#include "core/module_ini.h"

#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

class NoStartupValues : public ModuleStartupSource {
 public:
  std::string TimeZone() const override { return {}; }
  std::string PauseWindow() const override { return {}; }
};

// "SMS:" + name, or the old form "SMS" + one letter.
bool IsProviderSection(std::string_view n) {
  return n.starts_with("SMS:") || (n.size() == 4 && n.starts_with("SMS") && n[3] >= 'A' && n[3] <= 'Z');
}

std::string Cut(std::string s, std::size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

}  // namespace

std::string ModuleIniFileName(std::string_view n) {
  if (n == "SMTP" || n.starts_with("NETWORK:")) return "QORSMTP.INI";
  if (n == "UUCP") return "QORUUCP.INI";
  if (n == "MSMAIL") return "QORMS.INI";
  if (n == "CCMAIL") return "QORCC.INI";
  if (n == "NOTES") return "QORLN.INI";
  if (n == "MCIMAIL" || n.starts_with("MCI:")) return "QORMCI.INI";
  if (n == "PAGING" || IsProviderSection(n)) return "QORPAGE.INI";
  return {};
}

bool WriteModuleIni(const GatewayState& state, const ModuleSection& section, bool append, std::string_view timeZone,
                    std::string_view pauseWindow) {
  const std::string fileName = ModuleIniFileName(section.name);
  if (section.dir.empty() || fileName.empty()) return false;
  const std::string dir = state.Path(section.dir);
  const std::string path = fs::Join(dir, fileName);

  if (!append && CheckFile(state, path, false, true) == 0) {
    bool archive = false;
    if (fs::IsArchive(path, &archive) == 0 && archive) {
      int answer = ui::MessageBox(fileName + " has been changed manually or in QOR Start Deck." +
                                      "\r" + "Overwrite?",
                                  "Overwrite", ui::Icon::kQuestion, ui::Buttons::kYesNo, ui::kIdNo);
      if (answer != ui::kIdYes) return false;
    }
  }
  if (!fs::IsDirectory(dir)) return false;

  std::vector<std::string> lines;
  if (append) {
    std::string existing;
    if (fs::ReadFile(path, &existing) != 0) return false;
    lines = SplitSettingsLines(existing);
  } else {
    lines.push_back("[XQTStartup]");
    lines.push_back(Cut("TZ=" + std::string(timeZone), 23));
    if (!pauseWindow.empty()) lines.push_back(Cut("Pause=" + std::string(pauseWindow), 26));
    lines.emplace_back();
  }
  lines.push_back(section.header.empty() ? "[" + section.name + "]" : section.header);
  lines.insert(lines.end(), section.lines.begin(), section.lines.end());

  // Written whole under a temporary name and renamed, so a module never
  // reads half a file.
  int code = ReplaceFileChecked(path, JoinSettingsLines(lines));
  if (code == fs::kDiskError) ThrowIfIoError(code, "Write " + path);
  if (code != 0) return false;
  // Read-only with the archive attribute cleared: the next generation
  // overwrites it without asking unless someone edits it meanwhile. Only its
  // owner may read it: module passwords stand in it in clear.
  fs::SetReadOnly(path, true);
  fs::SetOwnerOnly(path);
  fs::ClearArchive(path);
  return true;
}

void GenerateModuleInis(GatewayState& state) {
  static const NoStartupValues kNone;
  const ModuleStartupSource* source = state.ModuleStartup;
  GenerateModuleInis(state, source ? *source : kNone);
}

void GenerateModuleInis(GatewayState& state, const ModuleStartupSource& source) {
  const std::string iniPath = state.IniPath();
  if (CheckFile(state, iniPath, true, false) != 0) return;
  std::string text;
  ThrowIfIoError(fs::ReadFile(iniPath, &text), "Read " + iniPath);
  const std::string tz = source.TimeZone();
  const std::string pause = source.PauseWindow();

  std::string mciDir;       // directory of the QORMCI.INI written in this run
  std::string pagingDir;    // the same for QORPAGE.INI
  ModuleSection current;
  bool account = false;     // current is an [MCI:...] section
  bool provider = false;    // current is a paging provider section
  // The module finds its providers only in its own file; they are added after
  // the run, wherever they stand in the main file.
  std::vector<ModuleSection> providers;

  auto finish = [&]() {
    if (provider) {
      providers.push_back(std::move(current));
      return;
    }
    if (current.dir.empty() || current.name.empty()) return;
    if (account) {
      WriteModuleIni(state, current, true, tz, pause);
      return;
    }
    bool written = WriteModuleIni(state, current, false, tz, pause);
    // Accounts go only into a QORMCI.INI this run wrote: not into one the
    // administrator chose to keep.
    if (current.name == "MCIMAIL") mciDir = written ? current.dir : std::string();
    if (current.name == "PAGING") pagingDir = written ? current.dir : std::string();
  };

  for (const std::string& line : SplitSettingsLines(text)) {
    std::string n = NormalisedKey(line);
    if (IsSectionHeader(n)) {
      finish();
      std::string name = NormalisedKey(SectionNameOfHeader(line));   // to the end when there is no "]"
      account = name.starts_with("MCI:");
      provider = IsProviderSection(name);
      current = ModuleSection{};
      // The module reads the provider's name from the header as written.
      if (provider) current.header = line;
      if (name.starts_with("NETWORK:")) name = "SMTP";
      if (account) {
        current.dir = mciDir;
        if (mciDir.empty()) name.clear();
      }
      current.name = name;
      continue;
    }
    current.lines.push_back(line);
    if (!account && !provider && n.starts_with("DIR=")) current.dir = n.substr(4);
  }
  finish();
  if (pagingDir.empty()) return;
  for (ModuleSection& p : providers) {
    p.dir = pagingDir;
    WriteModuleIni(state, p, true, tz, pause);
  }
}

void CopyConversionTables(const GatewayState& state, std::string_view directory) {
  static const char* const kTables[] = {"MAC.ICV",  "SE.ICV",  "UNIX.ICV", "PC.ICV",      "MAC.OCV",
                                        "SE.OCV",   "UNIX.OCV", "PC.OCV",  "DEFAULT.OCV", "OEM.OCV"};
  for (const char* table : kTables) {
    try {
      CopyFileBlocks(state.Path(table), fs::Join(state.Path(directory), table));
    } catch (const IoError&) {
      // A table that cannot be copied is skipped.
    }
  }
}

}  // namespace qor::core
