// Names in make, JSON and DOT; see formats.h.
#include "formats.h"

#include <cstddef>
#include <cstdint>

namespace query {

void appendMakeName(std::string& out, std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == ' ' || c == '\t') {
      // make reads 2N+1 backslashes before a blank as N backslashes and a
      // blank of the name.
      for (std::size_t j = i; j > 0 && name[j - 1] == '\\'; --j) {
        out += '\\';
      }
      out += '\\';
    } else if (c == '$') {
      out += '$';
    } else if (c == '#') {
      out += '\\';
    }
    out += c;
  }
}

namespace {

/// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8Length(std::string_view bytes) {
  // Reads the first byte unchecked, so `bytes` must not be empty; appendJsonString calls this only
  // while bytes remain.
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t least = 0;
  if (b0 < 0x80) {
    return 1;
  }
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    length = 2, code = b0 & 0x1fU, least = 0x80;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    length = 3, code = b0 & 0x0fU, least = 0x800;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    length = 4, code = b0 & 0x07U, least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xc0U) != 0x80) {
      return 0;
    }
    code = (code << 6U) | (b & 0x3fU);
  }
  // `least` turns away overlong forms: e0 80 80 decodes to 0, below 0x800. The upper bound matters
  // for f4, since f4 90 80 80 decodes to 0x110000.
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  return code < least || surrogate || code > 0x10ffff ? 0 : length;
}

void appendHex4(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  // Four digits, highest first; bits above the low 16 would be lost.
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kDigits[(value >> static_cast<unsigned>(shift)) & 0xfU];
  }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  while (!bytes.empty()) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = utf8Length(bytes);
    if (length == 0) {
      appendHex4(out, 0xdc00U + b);
      bytes.remove_prefix(1);
      continue;
    }
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7f) {
      appendHex4(out, b);
    } else {
      out.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  out += '"';
}

void appendDotString(std::string& out, std::string_view name) {
  out += '"';
  for (const char c : name) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace query
