// When a channel's mail server changes, every queued envelope of its OUT
// directory (*.R*: the engine's .RCP and the sender's .R01, .R02, ...) gets
// "Connect: " and the new server as its first line. Each envelope is held
// exclusively while it is read, written whole to a unique temporary name
// beside it and renamed over it; data files are never touched, and an
// envelope that cannot be rewritten keeps its content.
#pragma once

#include <string>
#include <string_view>

namespace qor::admin::setup::channels {

// The envelope with its first line replaced ("Connect: " + server, CR LF).
std::string ReplaceConnectLine(std::string_view envelope, std::string_view server);

// Rewrites the envelopes of outDir. 0, or the DOS code of the first envelope
// that could not be rewritten (shown in the I/O error box); the envelopes
// before it stay rewritten, it and the rest keep their content.
int RewriteQueuedEnvelopes(std::string_view outDir, std::string_view server);

}  // namespace qor::admin::setup::channels
