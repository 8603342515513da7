// The signature and auto-reply fields of the user and group profiles: what
// their browse button ("---") opens and what their Edit button hands the text
// editor, and what each puts back into the field. Without a window.
#pragma once

#include <string>

namespace qor::admin {

enum class ProfileFile { kSignature, kAutoReply };
// The user profile's field is a combo box with "None" and "Group File"; the
// group profile's is a plain edit, where only "None" means no file.
enum class ProfileKind { kUser, kGroup };

struct FileBrowse {
  std::string title;        // "Signature Files"
  std::string filter;       // "Signature Files (*.TXT)|*.TXT|All Files (*.*)|*.*"
  std::string directory;    // the gateway directory's SIGN or AUTO folder
  std::string fileName;     // the field's text, or empty for none
};
FileBrowse BrowseFor(ProfileKind kind, ProfileFile file, const std::string& gatewayDir, const std::string& field);

struct FileEdit {
  std::string fileName;     // the field's file, or UNTITLED.TXT in SIGN or AUTO
  std::string title;        // "Signature File"
};
FileEdit EditFor(ProfileKind kind, ProfileFile file, const std::string& gatewayDir, const std::string& field);
// The field after the editor closed on editorFileName: the file the editor
// ended on, unless it is still the made-up UNTITLED.TXT.
std::string FieldAfterEdit(const std::string& field, const std::string& editorFileName);

}  // namespace qor::admin
