// Splitting an outbound envelope into one DomainEnvelopeFile per recipient
// domain, each headed by a ConnectLine built from an MX lookup.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "transports/smtpsend/context.h"

namespace qor::transports::smtpsend {

// The text after the first at sign with every trailing character that is not
// an ASCII letter or digit removed; empty without an at sign.
std::string RecipientDomain(std::string_view recipientLine);
// Case-sensitive compare in which a ">" in either text ends it.
bool SameDomain(std::string_view text, std::string_view domain);
// Lines as the envelope reader takes them: a line end is LF, CR or CR LF; a
// line over max characters goes on as the next line (its max+1-th
// character is lost).
std::vector<std::string> ReadTextLines(std::string_view text, std::size_t max);

// Fills *nodes with the MX records of domain from the name server; empty
// when the lookup fails. Socket failures take the error exit of index.
void LookupMx(SenderContext& ctx, const std::string& nameServer, const std::string& domain,
              int index, std::vector<MxNode>* nodes);

// The names one listing of the outbound folder showed: upper-cased name ->
// name as stored.
using FolderNames = std::unordered_map<std::string, std::string>;

// Splits one outbound .RCP (see the pair rules); without a name server the
// envelope becomes <base>.R01 whole. Every failure is logged and leaves the
// envelope for a later pass. *created (when given) gets the domain files
// made. With listed, names it lacks are taken as missing without a look.
void SplitRcpByDomain(SenderContext& ctx, const std::string& path, int index,
                      std::vector<std::string>* created = nullptr,
                      const FolderNames* listed = nullptr);

}  // namespace qor::transports::smtpsend
