// The outbound queue's own files as the connectors see them: which file a
// file item may name, the error report a message that is kept gets, and the
// temporaries a killed run leaves behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/lan/common/message_file.h"

namespace qor::connectors::lan {

struct FileItemRules {
  std::string outDir;         // the module's OUT folder, where attachments wait
  bool fullPath = false;      // the file line is a full path (cc:Mail), else a bare name of outDir
  std::string messageFile;    // the bare name of the outbound file being read
  // Names of outDir that are outbound message files (never an attachment).
  std::function<bool(std::string_view name)> isMessageFile;
};
// The path of the file a file item names, or "" with *problem saying why it
// may not be sent: outside outDir, a message file, a settings file, missing.
std::string AttachmentPath(std::string_view fileLine, const FileItemRules& rules, std::string* problem);

// The error report of a kept outbound file: DIR\ERROR\<name>.ERR, with the
// file's name, its header lines and one "Error: " line per problem. Written
// whole; false when it could not be.
std::string ErrorReportPath(const std::string& dir, std::string_view outboundName);
bool WriteErrorReport(const std::string& dir, std::string_view outboundPath, const OutboundMessage& message,
                      const std::vector<std::string>& problems);
// Removes the report of an outbound file that went after all.
void RemoveErrorReport(const std::string& dir, std::string_view outboundName);

// Temporaries of a killed run: files of folder matching one of patterns and
// last changed more than olderThan seconds before now, that keep() does
// not claim. Removed; their names are returned.
std::vector<std::string> SweepFiles(const std::string& folder, const std::vector<std::string>& patterns,
                                    std::int64_t now, std::int64_t olderThan,
                                    const std::function<bool(std::string_view name)>& keep = {});
// The bare names of the files an inbound folder's message files name in
// their file items (the attachments that still belong to a message).
std::vector<std::string> NamedAttachments(const std::string& inDir, std::string_view pattern);

// What a connector's run leaves behind when it is ended before it is done.
struct Leftovers {
  std::vector<std::string> inDir;          // of DIR itself ("*.$$$", "VIM_IMP.TMP", ...)
  std::vector<std::string> attachments;    // of IN, kept while a message file names them
  std::string messages;                    // the inbound message files of IN ("*.TMP", "QOR*.TMP")
};
// How old a leftover must be before a start takes it: younger ones may
// belong to a copy that is still running.
inline constexpr std::int64_t kLeftoverAge = 60;
// Removes the leftovers of DIR, IN and OUT (every "*.$$$" of IN and OUT,
// the attachments no message names) older than kLeftoverAge; the names
// removed, each after its folder ("IN\\QORABCDE.$$$").
std::vector<std::string> SweepLeftovers(const std::string& dir, const Leftovers& what, std::int64_t now);
// What is missing of a connector's working folder (DIR, its IN and OUT):
// the line that says so, "" when all three are there.
std::string MissingFolders(const std::string& dir);

// The log line of a sweep; "" when nothing was removed.
std::string SweepLogLine(const std::vector<std::string>& removed);

}  // namespace qor::connectors::lan
