/*
 * Works out, from a field's text, what the file dialog and the text editor open with, and what the
 * field holds afterwards. The functions only handle strings and touch no file, so they can be
 * tested without a window.
 */
#include "admin/console/profile_files.h"

#include "core/normalise.h"
#include "platform/text/text.h"

namespace qor::admin {

namespace {

const char* Folder(ProfileFile file) { return file == ProfileFile::kSignature ? "SIGN" : "AUTO"; }

std::string InFolder(const std::string& gatewayDir, ProfileFile file) {
  std::string dir = gatewayDir;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  // Trailing separators are gone by now, so "/gw" and "/gw/" both give "/gw\SIGN".
  return dir + "\\" + Folder(file);
}

std::string NormalisedField(const std::string& field) {
  std::string key = field;
  core::NormaliseKey(key);
  return key;
}

}  // namespace

FileBrowse BrowseFor(ProfileKind kind, ProfileFile file, const std::string& gatewayDir, const std::string& field) {
  FileBrowse b;
  const std::string what = file == ProfileFile::kSignature ? "Signature Files" : "Auto Reply Files";
  b.title = what;
  b.filter = what + " (*.TXT)|*.TXT|All Files (*.*)|*.*";
  b.directory = InFolder(gatewayDir, file);
  const std::string key = NormalisedField(field);
  // Compared in normalised form, so "group  file" also counts as no file for a user. For a group,
  // "Group File" is taken as a file name.
  const bool none = key.starts_with("NONE") || (kind == ProfileKind::kUser && key.starts_with("GROUPFILE"));
  if (!none) b.fileName = field;
  return b;
}

FileEdit EditFor(ProfileKind kind, ProfileFile file, const std::string& gatewayDir, const std::string& field) {
  FileEdit e;
  e.title = file == ProfileFile::kSignature ? "Signature File" : "Auto Reply File";
  bool untitled;
  if (kind == ProfileKind::kUser) {
    // Unlike browsing, this compares exactly: a user's "none" is a file name here.
    untitled = field == "Group File" || field == "None";
  } else {
    std::string name = field;
    core::NormaliseName(name);
    untitled = name == "NONE";
  }
  e.fileName = untitled ? InFolder(gatewayDir, file) + "\\UNTITLED.TXT" : field;
  return e;
}

std::string FieldAfterEdit(const std::string& field, const std::string& editorFileName) {
  const std::string upper = platform::text::UpperAscii(editorFileName);
  return upper.find("UNTITLED.TXT") != std::string::npos ? field : editorFileName;
}

}  // namespace qor::admin
