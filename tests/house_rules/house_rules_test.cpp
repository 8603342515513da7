// The house rules that a reviewer would otherwise have to catch: operating-
// system access only in platform/, Qt only in platform/qt and the window
// programs' forms, no Qt library in a console service, and test support
// built once, in testing/ folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::tests {
namespace {

namespace fs = platform::fs;

std::string SourceRoot() {
  auto dir = platform::kernel::GetEnv("QOR_SOURCE_DIR");
  return dir ? *dir : std::string(".");
}

std::string BinDir() {
  auto dir = platform::kernel::GetEnv("QOR_BIN_DIR");
  return dir ? *dir : std::string(".");
}

bool IsSource(const std::string& name) {
  for (std::string_view ext : {".cpp", ".h", ".cc", ".hpp"})
    if (name.size() > ext.size() && name.ends_with(ext)) return true;
  return false;
}

// Every source file of the tree, relative to the root ("core/x.cpp"). Build
// trees, version control and installed packages are not ours.
void Collect(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
  for (const fs::DirEntry& e : fs::FindFiles(rel.empty() ? root : root + "/" + rel, "*")) {
    const std::string path = rel.empty() ? e.name : rel + "/" + e.name;
    if (e.is_directory) {
      if (e.name.starts_with(".") || e.name == "node_modules" || e.name.starts_with("build")) continue;
      Collect(root, path, out);
    } else if (IsSource(e.name)) {
      out.push_back(path);
    }
  }
}

const std::vector<std::string>& Sources() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> v;
    Collect(SourceRoot(), "", v);
    return v;
  }();
  return files;
}

std::string Text(const std::string& rel) {
  std::string text;
  EXPECT_EQ(fs::ReadFile(SourceRoot() + "/" + rel, &text), 0) << rel;
  return text;
}

// Comments and string literals say nothing about what a file does.
std::string CodeOnly(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      std::size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
      out += ' ';
    } else if (text[i] == '"' && (i == 0 || text[i - 1] != '\'')) {
      // Include lines keep their quotes; other strings are blanked.
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"' && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      out += "\"\"";
      i = j;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool Under(const std::string& rel, std::string_view folder) { return rel.starts_with(folder); }

TEST(HouseRules, NoOperatingSystemHeaderOrErrnoOutsideThePlatform) {
  static const std::regex kOsHeader(
      R"(#\s*include\s*<(unistd\.h|sys/[^>]*|fcntl\.h|poll\.h|netinet/[^>]*|arpa/[^>]*|pthread\.h|)"
      R"(dirent\.h|signal\.h|csignal|termios\.h|netdb\.h|cerrno|errno\.h)>)");
  static const std::regex kErrno(R"(\berrno\b)");
  std::vector<std::string> found;
  for (const std::string& rel : Sources()) {
    if (Under(rel, "platform/")) continue;
    const std::string text = Text(rel);
    std::smatch m;
    if (std::regex_search(text, m, kOsHeader)) found.push_back(rel + ": " + m.str());
    const std::string code = CodeOnly(text);
    if (std::regex_search(code, kErrno)) found.push_back(rel + ": reads errno");
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The forms of the window programs: their windows and dialogs, and the
// tests that show them.
bool IsFormFile(const std::string& rel) {
  static const std::regex kForm(R"((^|/|_)(window|dialogs?|form)(_test)?\.(cpp|h)$)");
  const bool windowProgram = Under(rel, "admin/") || Under(rel, "transports/uucp/") ||
                             (Under(rel, "connectors/") && !Under(rel, "connectors/lan/lnvim32/"));
  return windowProgram && std::regex_search(rel, kForm);
}

TEST(HouseRules, QtOnlyInItsBackendAndTheForms) {
  static const std::regex kQtHeader(R"(#\s*include\s*<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]*)>)");
  std::vector<std::string> found;
  for (const std::string& rel : Sources()) {
    if (Under(rel, "platform/qt/") || IsFormFile(rel)) continue;
    std::smatch m;
    const std::string text = Text(rel);
    if (std::regex_search(text, m, kQtHeader)) found.push_back(rel + ": " + m.str());
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The administrator's console and its setup forms stand side by side on the
// forms floor (admin/forms); only the program (admin/steer32_main.cpp) puts
// them together. The console includes nothing of the setup forms; the setup
// forms include nothing of the console, their tests only its test fixture
// (the administrator started on the fixture gateway, its main window).
TEST(HouseRules, ConsoleAndSetupMeetOnlyOnTheFormsFloor) {
  static const std::regex kInclude(R"re(#\s*include\s*"admin/(console|setup)/([^"]*)")re");
  std::vector<std::string> found;
  for (const std::string& rel : Sources()) {
    const bool console = Under(rel, "admin/console/"), setup = Under(rel, "admin/setup/");
    if (!console && !setup) continue;
    const bool test = rel.ends_with("_test.cpp");
    const std::string text = Text(rel);
    for (std::sregex_iterator it(text.begin(), text.end(), kInclude), end; it != end; ++it) {
      const std::string folder = (*it)[1], header = (*it)[2];
      if (console && folder == "setup") found.push_back(rel + ": " + it->str());
      if (setup && folder == "console" && !(test && header.starts_with("testing/")))
        found.push_back(rel + ": " + it->str());
    }
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// A console service runs without a display: no Qt library may be among the
// libraries its executable needs. Services not built (yet) are skipped.
TEST(HouseRules, ConsoleServicesLinkNoQt) {
  int checked = 0;
  for (const char* service : {"smtprecv", "smtpsend", "dialup", "sitedesk", "lnvim32"}) {
    const std::string path = BinDir() + "/" + service;
    std::string bytes;
    if (fs::ReadFile(path, &bytes) != 0) continue;
    ++checked;
    // The names of needed shared libraries stand in the executable's string table.
    EXPECT_EQ(bytes.find("libQt"), std::string::npos) << service << " links Qt";
  }
  EXPECT_GT(checked, 0) << "no console service found in " << BinDir();
}

// Trimming, case folding and blank tests have one home, platform/text, whose
// names say what they take (blanks, spaces, spaces and tabs, ...). A file
// that defines its own under one of those names, or under the names such
// copies used to have, starts a second meaning nobody sees.
TEST(HouseRules, TextHelpersOnlyInPlatformText) {
  std::vector<std::string> names = {"Trim",    "TrimLeft", "TrimRight", "TrimStart",     "TrimEnd",
                                    "ToUpper", "ToLower",  "IsWhite",   "CaseBlindLess", "StartsBlind",
                                    "SameBlind", "EndsBlind", "Upper",     "Lower"};
  static const std::regex kDeclared(R"(\b([A-Z]\w*)\s*\()");
  const std::string header = CodeOnly(Text("platform/text/text.h"));
  for (std::sregex_iterator it(header.begin(), header.end(), kDeclared), end; it != end; ++it)
    names.push_back((*it)[1].str());
  ASSERT_GT(names.size(), 20u) << "platform/text/text.h declares no helpers";
  std::string alternatives;
  for (const std::string& n : names) alternatives += (alternatives.empty() ? "" : "|") + n;
  // A return type, the name (perhaps of a class), the parameters, the body.
  const std::regex kDefinition("(^|\\n)[ \\t]*(?:[\\w:<>,*&]+[ \\t]+)+[*&]?(?:\\w+::)*(" + alternatives +
                               ")[ \\t]*\\([^;{}]*\\)[ \\t\\n]*(?:const[ \\t\\n]*)?(?:noexcept[ \\t\\n]*)?\\{");
  std::vector<std::string> found;
  for (const std::string& rel : Sources()) {
    if (Under(rel, "platform/text/")) continue;
    const std::string code = CodeOnly(Text(rel));
    std::smatch m;
    if (std::regex_search(code, m, kDefinition)) found.push_back(rel + ": " + m[2].str());
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The environment is the process's: a program that changes it changes every
// later local time and child of its own, and a test that changes it leaks into
// the next test. Only the platform touches it (the tests through ScopedEnv).
TEST(HouseRules, EnvironmentChangedOnlyByThePlatform) {
  static const std::regex kChange(R"(\b(setenv|unsetenv|putenv|clearenv)\s*\()");
  std::vector<std::string> found;
  for (const std::string& rel : Sources()) {
    if (Under(rel, "platform/")) continue;
    if (std::regex_search(CodeOnly(Text(rel)), kChange)) found.push_back(rel);
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// Environment and time reach the system's code through the platform, so that
// a test can give a program its own environment and run a long wait on the
// installed clock. Tests, benchmarks and harnesses may read them directly.
TEST(HouseRules, EnvironmentAndClockReadOnlyThroughThePlatform) {
  static const std::regex kRead(
      R"(\bgetenv\s*\(|\b(steady_clock|system_clock|high_resolution_clock)\b)");
  std::vector<std::string> found;
  for (const std::string& rel : Sources()) {
    if (Under(rel, "platform/") || Under(rel, "tests/") || Under(rel, "bench/") ||
        Under(rel, "fuzz/") || rel.find("/testing/") != std::string::npos ||
        rel.ends_with("_test.cpp"))
      continue;
    std::smatch m;
    const std::string code = CodeOnly(Text(rel));
    if (std::regex_search(code, m, kRead)) found.push_back(rel + ": " + m.str());
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// Comments say nothing about what a file does; string literals stay, for
// the rules that look at what a text is compared with.
std::string WithoutComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      std::size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
      out += ' ';
    } else if (c == '"' || c == '\'') {
      // A literal whole, so that "//" inside one starts no comment.
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != c && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      out.append(text, i, std::min(j, text.size() - 1) - i + 1);
      i = j;
    } else {
      out += c;
    }
  }
  return out;
}

// A settings section is found by the core's section routines (below the
// core, by the private-profile reader), so that every reader agrees on the
// lines a header opens. Comparing a line's "[" by hand is what they
// replace: a first character compared with '[', or a text beginning with
// "[" searched for or compared with.
bool MatchesSectionHeaderByHand(const std::string& code, std::string* what) {
  static const std::regex kByHand(
      R"((==|!=)\s*'\['|'\['\s*(==|!=)|)"
      R"(\b(starts_with|StartsWithNoCase|find|rfind)\s*\([^;)]*"\[|)"
      R"((==|!=)\s*"\[|"\[[^"\n]*"\s*(==|!=))");
  std::smatch m;
  if (!std::regex_search(code, m, kByHand)) return false;
  *what = m.str();
  return true;
}

TEST(HouseRules, SectionHeadersMatchedOnlyByTheSettingsText) {
  // Files whose brackets are no settings headers, or whose own rule its
  // callers rely on.
  static const std::vector<std::string> kOwnRule = {
      "core/settings_text.cpp", "core/settings_text.h",
      "platform/console/console.cpp",   // terminal escape sequences
      "admin/console/user_profile.cpp", // the account list: lines holding "[MCI:" as written
  };
  std::vector<std::string> found;
  for (const std::string& rel : Sources()) {
    if (Under(rel, "platform/profile/") || Under(rel, "tests/") || Under(rel, "bench/") || Under(rel, "fuzz/") ||
        rel.find("/testing/") != std::string::npos || rel.ends_with("_test.cpp") ||
        std::find(kOwnRule.begin(), kOwnRule.end(), rel) != kOwnRule.end())
      continue;
    std::string what;
    if (MatchesSectionHeaderByHand(WithoutComments(Text(rel)), &what)) found.push_back(rel + ": " + what);
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The forms the rule above catches, and texts it leaves alone.
TEST(HouseRules, SectionHeaderRuleSeesTheHandWrittenForms) {
  struct Case {
    const char* code;
    bool byHand;
  } cases[] = {
      {"if (!line.empty() && line[0] == '[') {", true},
      {"if (line.front() == '[')", true},
      {"while (i < n && !lines[i].starts_with(\"[\")) ++i;", true},
      {"if (platform::text::StartsWithNoCase(line, \"[ListServ]\"))", true},
      {"std::size_t at = copy[i].find(\"[SMS\");", true},
      {"if (core::NormalisedKey(lines[i]) != \"[CONTROL]\") ++i;", true},
      {"return header == \"[SMTP]\" || header == \"[POP]\";", true},
      {"case 0x8E: ch = '['; break;", false},
      {"warnings.push_back(\"[\" + section + \"] \" + key);", false},
      {"if (code.find_first_of(\"=[\") != std::string::npos)", false},
      {"if (core::IsSectionHeaderOf(line, \"Paging\"))", false},
      {"x = 1; // line[0] == '['", false},
      {"const char* url = \"http://host\"; bool b = line[0] == '[';", true},
  };
  for (const Case& c : cases) {
    std::string what;
    EXPECT_EQ(MatchesSectionHeaderByHand(WithoutComments(c.code), &what), c.byHand) << c.code;
  }
}

// The rule test itself must see the tree and the programs it judges.
// The build's files: every CMakeLists.txt and included *.cmake, relative to
// the root.
void CollectBuildFiles(const std::string& rel, std::vector<std::string>& out) {
  for (const fs::DirEntry& e : fs::FindFiles(rel.empty() ? SourceRoot() : SourceRoot() + "/" + rel, "*")) {
    const std::string path = rel.empty() ? e.name : rel + "/" + e.name;
    if (e.is_directory) {
      if (!e.name.starts_with(".") && e.name != "node_modules" && !e.name.starts_with("build"))
        CollectBuildFiles(path, out);
    } else if (e.name == "CMakeLists.txt" || e.name.ends_with(".cmake")) {
      out.push_back(path);
    }
  }
}

// One command of a CMake file: its name and its arguments, comments gone.
struct CMakeCommand {
  std::string name;
  std::vector<std::string> args;
};

std::vector<CMakeCommand> CMakeCommands(const std::string& text) {
  std::string code;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    }
    if (i < text.size()) code += text[i];
  }
  std::vector<CMakeCommand> out;
  static const std::regex kStart(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\()");
  std::smatch m;
  for (std::size_t pos = 0; std::regex_search(code.cbegin() + pos, code.cend(), m, kStart);) {
    std::size_t i = pos + m.position() + m.length();
    int depth = 1;
    std::string body;
    for (; i < code.size(); ++i) {
      if (code[i] == '(') ++depth;
      if (code[i] == ')' && --depth == 0) break;
      body += code[i];
    }
    pos = std::min(i + 1, code.size());
    CMakeCommand c{m[1].str(), {}};
    static const std::regex kArg(R"re([^\s()"]+|"[^"]*")re");
    for (auto a = std::sregex_iterator(body.begin(), body.end(), kArg); a != std::sregex_iterator(); ++a)
      c.args.push_back(a->str());
    out.push_back(std::move(c));
  }
  return out;
}

// A source named in a CMake file of folder dir, as a path from the root.
std::string SourceFromRoot(const std::string& dir, std::string arg) {
  std::string path = dir + "/" + arg;
  for (std::string_view var : {"${CMAKE_SOURCE_DIR}/", "${PROJECT_SOURCE_DIR}/"})
    if (arg.starts_with(var)) path = arg.substr(var.size());
  static constexpr std::string_view kHere = "${CMAKE_CURRENT_SOURCE_DIR}/";
  if (arg.starts_with(kHere)) path = dir + "/" + arg.substr(kHere.size());
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : "/") + p;
  return joined;
}

bool IsTestingSource(const std::string& arg) {
  static const std::regex kTesting(R"((^|/)testing/[^/]*\.(cpp|cc)$)");
  return std::regex_search(arg, kTesting);
}

// Test support is a library of its folder's testing/, compiled once: no test
// or other executable lists a testing/ source (itself or through a
// variable), and no testing/ source is in two libraries.
TEST(HouseRules, TestSupportIsCompiledOncePerFolder) {
  std::vector<std::string> files;
  CollectBuildFiles("", files);
  std::vector<std::string> found;
  std::vector<std::pair<std::string, std::string>> inLibraries;   // source, library
  for (const std::string& rel : files) {
    const std::string dir = rel.find('/') == std::string::npos ? "" : rel.substr(0, rel.rfind('/'));
    std::vector<std::string> supportVars;
    for (const CMakeCommand& c : CMakeCommands(Text(rel))) {
      if ((c.name == "set" || c.name == "file" || c.name == "list") && c.args.size() > 1) {
        for (const std::string& a : c.args)
          if (a.find("testing/") != std::string::npos) {
            supportVars.push_back("${" + c.args[c.name == "set" ? 0 : 1] + "}");
            break;
          }
      }
      const bool executable = c.name == "qor_add_test" || c.name == "add_executable";
      if (!executable && c.name != "add_library") continue;
      for (const std::string& a : c.args) {
        const bool viaVariable = std::find(supportVars.begin(), supportVars.end(), a) != supportVars.end();
        if (executable && (IsTestingSource(a) || viaVariable)) {
          const std::string target = c.args.size() > 1 && c.args[0] == "NAME" ? c.args[1] : c.args[0];
          found.push_back(rel + ": " + target + " compiles " + a);
        } else if (!executable && IsTestingSource(a)) {
          inLibraries.emplace_back(SourceFromRoot(dir, a), c.args.empty() ? "" : c.args[0]);
        }
      }
    }
  }
  std::sort(inLibraries.begin(), inLibraries.end());
  for (std::size_t i = 1; i < inLibraries.size(); ++i)
    if (inLibraries[i].first == inLibraries[i - 1].first)
      found.push_back(inLibraries[i].first + " in " + inLibraries[i - 1].second + " and " + inLibraries[i].second);
  EXPECT_GT(files.size(), 20u);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// What only tests use is test support: it sits in a testing/ folder (or is a
// test's own *_test.h), never among the sources it helps to test, and
// tests/fixtures holds data, no code. A header counts as a test helper when
// every file that includes it (its own .cpp aside) is a test, test support,
// or another such helper.
TEST(HouseRules, TestHelpersSitInTestingFolders) {
  const std::vector<std::string>& sources = Sources();
  auto isTestFile = [](const std::string& rel) {
    return rel.ends_with("_test.cpp") || rel.ends_with("_test.h") ||
           rel.find("/testing/") != std::string::npos || Under(rel, "tests/") ||
           Under(rel, "fuzz/") || Under(rel, "bench/");
  };
  std::map<std::string, std::vector<std::string>> includers;
  static const std::regex kInclude(R"(#\s*include\s*"([^"]+)\")");
  for (const std::string& rel : sources) {
    const std::string text = Text(rel);
    const std::string dir = rel.find('/') == std::string::npos ? "" : rel.substr(0, rel.rfind('/'));
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kInclude); it != std::sregex_iterator(); ++it) {
      const std::string named = (*it)[1].str();
      std::string target = named;
      if (std::find(sources.begin(), sources.end(), target) == sources.end())
        target = SourceFromRoot(dir, named);
      includers[target].push_back(rel);
    }
  }
  std::vector<std::string> helpers;   // grows until every helper is found
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::string& rel : sources) {
      if (!rel.ends_with(".h") || isTestFile(rel) ||
          std::find(helpers.begin(), helpers.end(), rel) != helpers.end())
        continue;
      const std::string own = rel.substr(0, rel.size() - 2) + ".cpp";
      bool used = false, onlyByTests = true;
      for (const std::string& by : includers[rel]) {
        if (by == own) continue;
        used = true;
        if (!isTestFile(by) && std::find(helpers.begin(), helpers.end(), by) == helpers.end())
          onlyByTests = false;
      }
      if (used && onlyByTests) helpers.push_back(rel), grew = true;
    }
  }
  std::vector<std::string> found;
  for (const std::string& rel : helpers) found.push_back(rel + ": included only by tests");
  for (const std::string& rel : sources)
    if (Under(rel, "tests/fixtures/")) found.push_back(rel + ": code among the fixtures' data");
  std::sort(found.begin(), found.end());
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(HouseRules, SeesTheTree) {
  EXPECT_GT(Sources().size(), 100u) << SourceRoot();
  const auto& s = Sources();
  EXPECT_NE(std::find(s.begin(), s.end(), "core/gateway_state.h"), s.end());
}

}  // namespace
}  // namespace qor::tests
