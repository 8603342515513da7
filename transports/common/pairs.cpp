/*
 * Builds and reads the envelope files that travel with a data file, and makes the names of both.
 * Text already in memory is split in one go and then sorted into sender, recipients and other
 * lines by the two envelope parsers. An open file is read line by line through a buffer that is
 * refilled on demand, with the same rules for line ends. Name functions only build strings;
 * CreateDomainEnvelopeFile alone touches the disk, claiming a numbered name by creating the file.
 */
#include "transports/common/pairs.h"

#include <cstdio>

#include "platform/text/text.h"

namespace qor::transports {

namespace fs = platform::fs;

namespace {

// The format must take exactly one unsigned number and produce at most 31 characters. The
// directory is joined outside snprintf, so its length is not limited and a percent sign in it
// stays as it is.
std::string Printf(const char* format, std::string_view dir, unsigned number) {
  char tail[32];
  std::snprintf(tail, sizeof tail, format, number);
  std::string out(dir);
  out += tail;
  return out;
}

}  // namespace

// ---- reading lines ---------------------------------------------------------

std::vector<std::string> SplitPairLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      ++i;
      // Takes the LF of a CR LF along with its CR. In "a\r\r\nb" the first CR stands alone, so the
      // result is "a", "" and "b".
      if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
      start = i;
    } else {
      ++i;
    }
  }
  // Text that ends in a line end has start at its size here and gets no extra empty line.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// The reader keeps a reference, so the file must stay open and outlive it. A limit of 0 becomes 1.
PairLineReader::PairLineReader(fs::File& file, std::size_t maxLine)
    : file_(file), maxLine_(maxLine == 0 ? 1 : maxLine) {}

// Loads the next block behind what is still unread. End of file and errors are remembered, so
// after either one no further read is tried.
bool PairLineReader::Fill() {
  if (eof_ || error_ != 0) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  std::size_t old = buf_.size();
  buf_.resize(old + 8192);
  std::size_t got = 0;
  int rc = file_.Read(buf_.data() + old, 8192, &got);
  // The buffer was enlarged for a full block; cutting it back to the bytes received keeps leftover
  // zeros from being read as text.
  buf_.resize(old + got);
  if (rc != fs::kOk) {
    error_ = rc;
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

// Collects bytes until a line end, refilling as often as needed, so a line may span many blocks. A
// last line without an end is returned once. After a read error the call returns false even if
// *line already holds part of a line.
bool PairLineReader::Next(std::string* line) {
  line->clear();
  cut_ = false;
  bool any = false;
  for (;;) {
    if (pos_ >= buf_.size() && !Fill()) {
      // End of file (or error): a pending part line still counts.
      return error_ == 0 && any;
    }
    // The LF is looked for only when the next byte is needed, because the CR may have been the
    // last byte of its block. After skipping it the loop starts again, since the buffer may now be
    // used up.
    if (skipLf_) {
      skipLf_ = false;
      if (buf_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    while (pos_ < buf_.size()) {
      char c = buf_[pos_++];
      if (c == '\r' || c == '\n') {
        skipLf_ = c == '\r';
        return true;
      }
      any = true;
      // Bytes over the limit are still consumed, so the next call starts at the next line and not
      // in the middle of this one.
      if (line->size() < maxLine_) {
        line->push_back(c);
      } else {
        cut_ = true;
      }
    }
  }
}

void AppendPairLine(std::string* out, std::string_view line) {
  out->append(line);
  out->append(kCrLf);
}

// ---- ConnectLine -------------------------------------------------------------

ConnectLine ConnectLine::Parse(std::string_view line) {
  ConnectLine out;
  bool first = true;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' ||
                               line[i] == '\n')) {
      ++i;
    }
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
           line[i] != '\n') {
      ++i;
    }
    // Trailing blanks lead here with no word found; stopping keeps an empty host out of the list.
    if (i == start) break;
    if (first) {
      first = false;
    } else {
      out.hosts.emplace_back(line.substr(start, i - start));
    }
  }
  return out;
}

std::string ConnectLine::Build() const {
  std::string out = "Connect:";
  for (const std::string& host : hosts) {
    out += ' ';
    out += host;
  }
  return out;
}

bool IsDottedAddressEntry(std::string_view entry) {
  return !entry.empty() && entry[0] >= '1' && entry[0] <= '9';
}

// ---- names -----------------------------------------------------------------------

std::string EnvelopeFileName(std::string_view base) { return std::string(base) + ".RCP"; }
std::string DataFileName(std::string_view base) { return std::string(base) + ".DAT"; }

std::string PairBaseName(std::string_view name) {
  std::size_t sep = name.find_last_of("\\/:");
  std::size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a directory, so "D.X\A1" is returned whole.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) {
    return std::string(name);
  }
  return std::string(name.substr(0, dot));
}

std::string DomainEnvelopeFileName(std::string_view base, int number) {
  char tail[16];
  std::snprintf(tail, sizeof tail, ".R%02d", number);
  return std::string(base) + tail;
}

std::string DataFileOfEnvelope(std::string_view envelopeName) {
  if (envelopeName.size() < 4) return std::string(envelopeName) + ".DAT";
  return std::string(envelopeName.substr(0, envelopeName.size() - 4)) + ".DAT";
}

int CreateDomainEnvelopeFile(std::string_view base, fs::File* file, std::string* name) {
  for (int n = 1; n <= kMaxDomainEnvelopes; ++n) {
    std::string candidate = DomainEnvelopeFileName(base, n);
    // Creating with kCreateNew tests and claims the name in one step, so two splitters cannot both
    // get the same number. A separate check for existence would leave a gap between them.
    int rc = fs::Open(candidate, fs::Access::kWrite, fs::Share::kDenyAll,
                      fs::Disposition::kCreateNew, file);
    // Only a taken name moves on to the next number; another error, such as a missing directory,
    // would repeat and is returned at once.
    if (rc == fs::kFileExists) continue;
    if (rc == fs::kOk) *name = std::move(candidate);
    return rc;
  }
  return fs::kFileExists;
}

std::string ServerTempEnvelopeName(std::string_view dir, int slot) {
  return Printf("\\RCP%04u.TMP", dir, static_cast<unsigned>(slot));
}
std::string ServerTempDataName(std::string_view dir, int slot) {
  return Printf("\\DAT%04u.TMP", dir, static_cast<unsigned>(slot));
}
std::string ServerFinalEnvelopeName(std::string_view dir, unsigned random) {
  // The remainder runs from 0 to 0xfffe, so 0xffff gives 0000. Envelope and data name match only
  // when both calls get the same random number.
  return Printf("\\QOR_%04x.rcp", dir, random % 0xffff);
}
std::string ServerFinalDataName(std::string_view dir, unsigned random) {
  return Printf("\\QOR_%04x.dat", dir, random % 0xffff);
}

std::string BounceTempEnvelopeName(std::string_view dir, int slot) {
  return Printf("\\RCP%04u.UND", dir, static_cast<unsigned>(slot));
}
std::string BounceTempDataName(std::string_view dir, int slot) {
  return Printf("\\DAT%04u.UND", dir, static_cast<unsigned>(slot));
}
std::string BounceFinalBase(std::string_view dir, unsigned random) {
  return Printf("\\RET_%04u", dir, random % 10000);
}

// ---- envelope lines ------------------------------------------------------------

std::string InboundSenderLine(std::string_view sender) {
  std::string out = "From: ";
  AppendPairLine(&out, sender);
  return out;
}

std::string InboundRecipientLine(std::string_view recipient) {
  std::string out = "To: ";
  AppendPairLine(&out, recipient);
  return out;
}

std::string InboundEnvelopeText(std::string_view sender, const std::vector<std::string>& recipients) {
  std::string out = InboundSenderLine(sender);
  for (const std::string& r : recipients) out += InboundRecipientLine(r);
  return out;
}

bool ParseInboundEnvelope(std::string_view text, InboundEnvelope* out) {
  *out = InboundEnvelope();
  std::vector<std::string> lines = SplitPairLines(text);
  // The blank after the colon is part of the prefix. *out was cleared before, so a refused text
  // leaves it empty.
  if (lines.empty() || !platform::text::StartsWithNoCase(lines[0], "From: ")) return false;
  out->sender = lines[0].substr(6);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Four is the length of "To: "; a second blank after the colon stays in the recipient.
    if (platform::text::StartsWithNoCase(lines[i], "To: ")) out->recipients.push_back(lines[i].substr(4));
  }
  return true;
}

bool IsOutboundRecipientLine(std::string_view line) { return platform::text::StartsWithNoCase(line, "to:"); }

std::string OutboundSenderAddress(std::string_view senderLine) {
  // Cuts by position alone and does not look at what the first six characters say.
  if (senderLine.size() <= 6) return std::string();
  return std::string(senderLine.substr(6));
}

bool ParseOutboundEnvelope(std::string_view text, OutboundEnvelope* out) {
  *out = OutboundEnvelope();
  std::vector<std::string> lines = SplitPairLines(text);
  // The first two lines are taken by position, whatever they contain. Later ones are sorted by
  // prefix, and those that do not fit are kept for the caller.
  if (lines.size() < 2) return false;
  out->connect = ConnectLine::Parse(lines[0]);
  out->senderLine = lines[1];
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (IsOutboundRecipientLine(lines[i])) {
      out->recipientLines.push_back(lines[i]);
    } else {
      out->badLines.push_back(lines[i]);
    }
  }
  return true;
}

}  // namespace qor::transports
