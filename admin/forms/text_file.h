// The text editor's file side, without a window: a file's bytes as the editor
// shows them (lines end in LF), the editor's text as the file stores it (every
// line ends in CR LF), and the save under a temporary name and rename.
#pragma once

#include <string>

namespace qor::admin {

// CR LF, a lone CR and a lone LF each end one line.
std::string ToEditorText(const std::string& fileBytes);
// Every line ends in CR LF, the last one too; an empty text stays empty.
std::string ToFileText(const std::string& editorText);

// 0 and the text (for the editor) or the DOS code.
int LoadTextFile(const std::string& name, std::string* editorText);
// Writes the text under a temporary name beside the file and renames it over
// the file (made when missing); the file is untouched on failure. The DOS code.
int SaveTextFile(const std::string& name, const std::string& editorText);

// A name the editor has made up ("UNTITLED.TXT"): Save asks for a real one.
bool IsUntitled(const std::string& name);

}  // namespace qor::admin
