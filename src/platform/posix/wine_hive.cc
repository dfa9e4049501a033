/*
 * Parses Wine's text registry hive in one pass and answers lookups from what that pass kept.
 * LineReader delivers bounded lines from the caller's byte function. LoadBranch checks the
 * signature line, notes "#arch=win64" in the header and keeps each section at or below the asked
 * root with its raw value lines. BranchCovers, FindKey and FindValue then search that Branch,
 * mapping a win64 hive's Software paths to the Wow6432Node view. DecodeValueData turns a kept data
 * text into the bytes an ANSI registry query gives, where every UTF-16 unit above 0xFF becomes
 * '?'.
 */
#include "platform/posix/wine_hive.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/ascii.h"

namespace wine_hive {
namespace {

constexpr std::string_view kHiveSignature = "WINE REGISTRY Version 2";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Returns -1 for anything that is not a hex digit, so callers test for >= 0 before using the
// value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The ANSI registry calls give one byte per UTF-16 unit; a unit they cannot
// show becomes '?'.
void AppendUnit(unsigned unit, std::string* out) {
  out->push_back(unit > 0xFF ? '?' : static_cast<char>(unit));
}

// Wine writes characters outside ASCII as UTF-8 or as escapes. Decodes one
// UTF-8 sequence starting at p (a byte of 0x80 or more); a byte that starts
// no valid sequence stands for itself.
void AppendUtf8(const char*& p, const char* end, std::string* out) {
  const unsigned char lead = static_cast<unsigned char>(*p);
  // Leads F0 to F4 take 3 more bytes, E0 to EF take 2 and C2 to DF take 1. Continuation bytes and
  // C0 or C1 get 0 and are copied as they are; F5 and above are reset to 0 on the next line.
  int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
  if (lead >= 0xF5) extra = 0;
  // The sequence needs `extra` bytes after the lead, so fewer than extra + 1 bytes left copies the
  // lead alone.
  if (extra == 0 || end - p <= extra) {
    out->push_back(static_cast<char>(*p++));
    return;
  }
  // The mask keeps the lead's payload bits. For "é", C3 A9: extra is 1, so point = C3 & 0x1F = 3,
  // then (3 << 6) | 0x29 = 0xE9, which is stored as the single byte 0xE9.
  unsigned point = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if ((c & 0xC0) != 0x80) {
      out->push_back(static_cast<char>(*p++));
      return;
    }
    point = (point << 6) | (c & 0x3F);
  }
  p += extra + 1;
  if (point > 0xFFFF) {  // a surrogate pair: two units, neither showable
    out->append("??");
  } else {
    AppendUnit(point, out);
  }
}

// Reads Wine's escaped text from p up to an unescaped `terminator` and leaves
// p after it. False when the text ends first.
bool Unescape(const char*& p, const char* end, char terminator, std::string* out) {
  while (p < end) {
    const char c = *p;
    if (c == terminator) {
      ++p;
      return true;
    }
    // The terminator check comes first, and a byte of 0x80 or more is decoded as UTF-8 before any
    // backslash handling.
    if (static_cast<unsigned char>(c) >= 0x80) {
      AppendUtf8(p, end, out);
      continue;
    }
    ++p;
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (p == end) return false;
    const char e = *p++;
    switch (e) {
      case 'a': out->push_back('\a'); break;
      case 'b': out->push_back('\b'); break;
      case 'e': out->push_back('\x1b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'v': out->push_back('\v'); break;
      // Takes up to four hex digits as one UTF-16 unit. "\xe9" gives the byte 0xE9, "\x263a" gives
      // '?', and "\x" with no digit gives a plain 'x'.
      case 'x': {
        unsigned unit = 0;
        int digits = 0;
        while (digits < 4 && p < end && HexDigit(*p) >= 0) {
          unit = unit * 16 + static_cast<unsigned>(HexDigit(*p++));
          ++digits;
        }
        if (digits == 0) {
          out->push_back('x');
        } else {
          AppendUnit(unit, out);
        }
        break;
      }
      default:
        // Takes up to three octal digits. "\101" gives 65, that is 'A'; "\777" is 511 and becomes
        // '?'.
        if (e >= '0' && e <= '7') {
          unsigned unit = static_cast<unsigned>(e - '0');
          for (int digits = 1; digits < 3 && p < end && *p >= '0' && *p <= '7'; ++digits)
            unit = unit * 8 + static_cast<unsigned>(*p++ - '0');
          AppendUnit(unit, out);
        } else {
          // Any other escaped character stands for itself, so "\\" gives a backslash and "\""
          // gives a quote.
          out->push_back(e);
        }
    }
  }
  // The text ended before an unescaped terminator was seen.
  return false;
}

bool OnlyBlanks(const char* p, const char* end) {
  for (; p < end; ++p)
    if (!IsBlank(*p)) return false;
  return true;
}

// Parses "(N):" after "str" or "hex", N in hexadecimal; p is left after it.
bool ParseTypeSuffix(const char*& p, const char* end, unsigned* type) {
  // Reads at most eight hex digits, so "(2):" gives type 2. A ninth digit stops the loop, and the
  // ')' check then fails.
  if (p == end || *p != '(') return false;
  ++p;
  unsigned value = 0;
  int digits = 0;
  while (p < end && HexDigit(*p) >= 0 && digits < 8) {
    value = value * 16 + static_cast<unsigned>(HexDigit(*p++));
    ++digits;
  }
  if (digits == 0 || end - p < 2 || p[0] != ')' || p[1] != ':') return false;
  p += 2;
  *type = value;
  return true;
}

// Only blanks may follow the closing quote. A NUL is appended, so "abc" decodes to the four bytes
// 61 62 63 00.
bool DecodeQuoted(const char* p, const char* end, std::string* bytes) {
  if (p == end || *p != '"') return false;
  ++p;
  if (!Unescape(p, end, '"', bytes) || !OnlyBlanks(p, end)) return false;
  bytes->push_back('\0');
  return true;
}

// "dword:10" gives the bytes 10 00 00 00, least significant first. More than eight digits fails.
bool DecodeDword(const char* p, const char* end, std::string* bytes) {
  std::uint32_t value = 0;
  int digits = 0;
  while (p < end && HexDigit(*p) >= 0) {
    if (++digits > 8) return false;
    value = value * 16 + static_cast<unsigned>(HexDigit(*p++));
  }
  if (digits == 0 || !OnlyBlanks(p, end)) return false;
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return true;
}

// Reads comma-separated bytes of one or two hex digits, with blanks allowed around each. A
// trailing comma or empty data is accepted.
bool DecodeHex(const char* p, const char* end, unsigned type, std::string* bytes) {
  std::string raw;
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    int value = 0;
    int digits = 0;
    while (p < end && HexDigit(*p) >= 0) {
      if (++digits > 2) return false;
      value = value * 16 + HexDigit(*p++);
    }
    if (digits == 0) return false;
    raw.push_back(static_cast<char>(value));
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    if (*p++ != ',') return false;
  }
  // Text types arrive as UTF-16LE byte pairs and each unit becomes one byte: "41,00,e9,00" gives
  // "A\xE9", and "3a,26" gives '?'. An odd last byte is dropped.
  const bool isText = type == 1 || type == 2 || type == 7;  // SZ, EXPAND_SZ, MULTI_SZ
  if (!isText) {
    *bytes = raw;
    return true;
  }
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    AppendUnit(static_cast<unsigned char>(raw[i]) |
                   (static_cast<unsigned>(static_cast<unsigned char>(raw[i + 1])) << 8),
               bytes);
  }
  return true;
}

// A 32-bit program that names "Software\X" is shown "Software\Wow6432Node\X"
// on 64-bit Windows; Wine's 64-bit prefixes keep the same layout.
std::string MapTo32BitView(const std::string& path) {
  // "software\Foo" becomes "software\Wow6432Node\Foo" and the first part keeps its letter case.
  // "SoftwareX" is left alone, because a backslash or the end must follow.
  const std::string_view software = "Software";
  if (ascii::EqualNoCase(std::string_view(path).substr(0, software.size()), software) &&
      (path.size() == software.size() || path[software.size()] == '\\')) {
    return path.substr(0, software.size()) + "\\Wow6432Node" + path.substr(software.size());
  }
  return path;
}

// "[Key\\Path] timestamp": the key's path with single backslashes.
bool ParseSectionName(const std::string& line, std::string* name) {
  // Skips the '['. The name ends at the first unescaped ']', which turns the doubled backslashes
  // into single ones; the timestamp after it is not read.
  const char* p = line.data() + 1;
  return Unescape(p, line.data() + line.size(), ']', name);
}

// A backslash must follow the prefix, so "Software\Foo2" is not below "Software\Foo".
bool IsBelow(std::string_view name, std::string_view path) {
  return name.size() > path.size() && name[path.size()] == '\\' &&
         ascii::EqualNoCase(name.substr(0, path.size()), path);
}

bool AtOrBelow(std::string_view name, std::string_view path) {
  return ascii::EqualNoCase(name, path) || IsBelow(name, path);
}

// Where a line goes on to the next one: at its last non-blank, a backslash.
std::size_t ContinuationMark(const std::string& text) {
  const std::size_t last = text.find_last_not_of(" \t");
  return last != std::string::npos && text[last] == '\\' ? last : std::string::npos;
}

// Wine splits long hex data over lines that end in a backslash. False when
// the joined data would grow past the line bound: the rest is read past and
// the value dropped.
bool JoinContinuations(LineReader& hive, std::string* data) {
  // Once the joined data would pass kMaxLineLength, the remaining continuation lines are still
  // consumed, so they are not read as value lines, but they are not kept.
  bool fits = true;
  std::string next;
  for (std::size_t mark = ContinuationMark(*data); mark != std::string::npos;
       mark = ContinuationMark(*data)) {
    data->erase(mark);
    // When the hive ends mid-value, what was joined so far is kept.
    if (!hive.Next(&next)) break;
    const std::size_t first = next.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    // Each continuation line's leading blanks are dropped before it is appended.
    if (fits && data->size() + (next.size() - first) <= kMaxLineLength) {
      data->append(next, first, std::string::npos);
    } else {
      fits = false;
      data->swap(next);  // only to see whether it goes on
    }
  }
  return fits;
}

}  // namespace

LineReader::LineReader(ReadBytes read) : read_(std::move(read)), buffer_(64 * 1024) {}

// After read_ has returned 0 once, atEnd_ stops any further call to it.
bool LineReader::Fill() {
  if (atEnd_) return false;
  position_ = 0;
  length_ = read_(buffer_.data(), buffer_.size());
  if (length_ == 0) atEnd_ = true;
  return length_ > 0;
}

// With giveUp, a line longer than `most` ends all reading: the buffer is emptied and every later
// call returns false. Without it, the long line is consumed up to its LF, counted in linesRead_,
// and the outer loop moves on to the next line. The limit counts a CR but not the LF.
bool LineReader::Take(std::string* line, std::size_t most, bool giveUp) {
  for (;;) {
    line->clear();
    bool tooLong = false;
    bool any = false;
    for (;;) {
      // A chunk holding only an LF still sets `any`, so an empty line is delivered. A last line
      // without an LF is delivered too.
      if (position_ == length_ && !Fill()) break;
      any = true;
      const char* start = buffer_.data() + position_;
      const std::size_t available = length_ - position_;
      const void* lineFeed = std::memchr(start, '\n', available);
      const std::size_t take =
          lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - start) : available;
      if (!tooLong && line->size() + take <= most) {
        line->append(start, take);
      } else if (giveUp) {
        atEnd_ = true;
        length_ = position_ = 0;
        line->clear();
        return false;
      } else if (!tooLong) {
        tooLong = true;
        std::string().swap(*line);  // let the memory go
      }
      position_ += take;
      if (lineFeed) {
        ++position_;
        break;
      }
    }
    if (!any) return false;
    ++linesRead_;
    if (tooLong) continue;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    // For a signature on the very first line, linesRead_ is 1, so linesBefore_ is 0.
    linesBefore_ = linesRead_ - 1;
    return true;
  }
}

LineReader::ReadBytes ReadFromText(std::string_view text) {
  // The view is captured by value, so the text it shows must outlive the reader. Each call takes
  // the next part of it.
  return [text](char* buffer, std::size_t size) mutable {
    const std::size_t take = text.size() < size ? text.size() : size;
    std::memcpy(buffer, text.data(), take);
    text.remove_prefix(take);
    return take;
  };
}

bool ParseValueLine(std::string_view line, std::string* name, std::string* data) {
  const char* p = line.data();
  const char* end = p + line.size();
  name->clear();
  if (p == end) return false;
  if (*p == '@') {
    ++p;
  } else if (*p == '"') {
    ++p;
    if (!Unescape(p, end, '"', name)) return false;
  } else {
    return false;
  }
  // The '=' must follow the name directly. Everything after it, blanks included, is kept as data.
  if (p == end || *p != '=') return false;
  data->assign(p + 1, end);
  return true;
}

void LoadBranch(LineReader& hive, const std::string& path, Branch* branch) {
  *branch = Branch();
  std::string line;
  // A CR may end the signature's line.
  if (!hive.NextWithin(&line, kHiveSignature.size() + 1) || hive.LinesBefore() != 0 || line != kHiveSignature)
    return;
  branch->isHive = true;
  branch->root = path;

  bool inHeader = true;
  KeyValues* current = nullptr;  // the section being read, when in the branch
  while (hive.Next(&line)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (inHeader) {
        inHeader = false;
        // The root is mapped at the first section, because "#arch=win64" is only known once the
        // header is done. A hive with no section keeps the unmapped root.
        if (branch->win64) branch->root = MapTo32BitView(path);
      }
      std::string name;
      current = nullptr;
      // A section outside the root sets current to null, so its values are skipped. Repeated
      // sections stay as separate entries, which FindKey merges.
      if (ParseSectionName(line, &name) && AtOrBelow(name, branch->root)) {
        branch->keys.emplace_back(std::move(name), KeyValues());
        current = &branch->keys.back().second;
      }
      continue;
    }
    if (inHeader) {
      if (line == "#arch=win64") branch->win64 = true;
      continue;
    }
    if (!current || line[0] == '#' || line[0] == ';') continue;
    std::string name;
    std::string data;
    if (!ParseValueLine(line, &name, &data)) continue;
    // A hex value too long to join is dropped.
    if (StartsWith(data, "hex") && !JoinContinuations(hive, &data)) continue;
    current->values.emplace_back(std::move(name), std::move(data));
  }
}

bool BranchCovers(const Branch& branch, const std::string& path) {
  return branch.isHive && AtOrBelow(branch.win64 ? MapTo32BitView(path) : path, branch.root);
}

bool FindKey(const Branch& branch, const std::string& path, KeyValues* key) {
  const std::string wanted = branch.win64 ? MapTo32BitView(path) : path;
  bool found = false;
  // Values are merged in hive order across every section with the name, so FindValue's last-wins
  // rule spans them. A subkey alone sets found with no values.
  for (const auto& [name, values] : branch.keys) {
    if (ascii::EqualNoCase(name, wanted)) {
      key->values.insert(key->values.end(), values.values.begin(), values.values.end());
      found = true;
    } else if (IsBelow(name, wanted)) {
      found = true;
    }
  }
  return found;
}

bool DecodeValueData(const std::string& data, std::string* bytes) {
  bytes->clear();
  const char* p = data.data();
  const char* end = p + data.size();
  const std::string_view text = data;
  unsigned type = 0;
  if (StartsWith(text, "\"")) return DecodeQuoted(p, end, bytes);
  if (StartsWith(text, "str:")) return DecodeQuoted(p + 4, end, bytes);
  // For "str(N):" the type is only checked for form; the data is decoded as quoted text whatever N
  // is.
  if (StartsWith(text, "str(")) {
    p += 3;
    return ParseTypeSuffix(p, end, &type) && DecodeQuoted(p, end, bytes);
  }
  if (StartsWith(text, "dword:")) return DecodeDword(p + 6, end, bytes);
  // Plain "hex:" is passed as type 3, so its bytes are kept as they are.
  if (StartsWith(text, "hex:")) return DecodeHex(p + 4, end, 3, bytes);
  if (StartsWith(text, "hex(")) {
    p += 3;
    return ParseTypeSuffix(p, end, &type) && DecodeHex(p, end, type, bytes);
  }
  return false;
}

const std::string* FindValue(const KeyValues& key, const std::string& name) {
  const std::string* found = nullptr;
  // Every value is scanned and each match replaces the last, so the last matching line wins.
  for (const auto& value : key.values)
    if (ascii::EqualNoCase(value.first, name)) found = &value.second;
  return found;
}

}  // namespace wine_hive
