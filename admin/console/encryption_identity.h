// The gateway's encryption identity: its stored form in the system record
// (record 0 of PRIV.DB, pass phrase "||" corporate ID) and the save of the
// dialog that edits it.
#pragma once

#include <string>
#include <string_view>

#include "admin/console/admin_state.h"

namespace qor::admin {

inline constexpr std::size_t kIdentityLength = 255;

// Split at the first "||"; without one both parts are empty.
EncryptRec SplitIdentity(std::string_view stored);
// pass phrase "||" corporate ID, cut to 255 characters.
std::string JoinIdentity(std::string_view passPhrase, std::string_view corporateId);

enum class IdentitySave { kSaved, kBarsInPassPhrase, kOpenFailed, kWriteFailed };
inline constexpr std::string_view kBarsInPassPhraseText =
    "The pass phrase may not contain \"||\".";

// Writes the identity into record 0 of PRIV.DB (every other field as read,
// no code-page conversion) and, only when the file took it, into the
// state's identity. A pass phrase holding "||" is refused: the next start
// would split it there.
IdentitySave SaveEncryptionIdentity(AdminState& state, std::string_view corporateId,
                                    std::string_view passPhrase);

// The size rule of the profiles: a value of 0 or more is shown as its
// number, a negative one as the group marker (empty here).
std::string SizeShown(std::int32_t value);
// The box's text normalised: empty or starting with the marker text stores
// -1; else the number at its start (a "-" counts only before digits alone).
std::int32_t SizeStored(std::string_view text, std::string_view markerText);

}  // namespace qor::admin
