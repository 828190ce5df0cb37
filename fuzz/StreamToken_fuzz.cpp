// Fuzz target of the narrow-stream token reader (operator>> from a
// std::istream into a String). The input bytes are read token by token until
// the stream fails; every token, the stream's position after it and its
// end-of-input state must be what a plain reading of the rules over the
// bytes gives:
//
// - ASCII white space is skipped; no byte left means failure;
// - a token that starts with a double quote runs to the closing quote (taken
//   off) or the end; a backslash takes the next byte as it is, and one at
//   the very end is dropped;
// - any other token runs to the next white space, which stays;
// - the token is the UTF-8 of its bytes up to the first NUL among them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "OrxBase/os/Utf.h"
#include "OrxBase/text/OrxString.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orxfuzz::require;

using namespace orx;

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct Token {
  bool found = false;
  std::string bytes;
  std::size_t end = 0;  // where the next reading starts
  bool atEnd = false;   // the end of the input ended the token
};

Token referenceToken(std::string_view input, std::size_t at) {
  Token token;
  while (at < input.size() && isSpace(input[at])) ++at;
  if (at == input.size()) {
    token.end = at;
    return token;
  }
  token.found = true;
  if (input[at] != '"') {
    while (at < input.size() && !isSpace(input[at])) token.bytes += input[at++];
    token.end = at;
    token.atEnd = at == input.size();
    return token;
  }
  ++at;
  token.atEnd = true;
  while (at < input.size()) {
    const char c = input[at++];
    if (c == '"') {
      token.atEnd = false;
      break;
    }
    if (c == '\\') {
      if (at == input.size()) break;
      token.bytes += input[at++];
      continue;
    }
    token.bytes += c;
  }
  token.end = at;
  return token;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(orxfuzz::bytesOf(data, size));
  std::istringstream in(input);
  std::size_t at = 0;
  for (;;) {
    const Token expected = referenceToken(input, at);
    String token(u"previous");
    in >> token;
    require(!token.isNil(), "a token is never NIL");
    if (!expected.found) {
      require(in.fail() && in.eof(), "no token left must fail at the end of the input");
      require(token.length() == 0, "no token must give the empty text");
      break;
    }
    require(!in.fail(), "a token was there, the stream failed");
    require(in.eof() == expected.atEnd, "the end of the input is reported unlike the rules");
    const std::string_view bytes(expected.bytes.c_str());
    require(token.view() == utf16FromUtf8(bytes), "the token differs from the rules' bytes");
    if (!in.eof()) {
      require(static_cast<std::size_t>(in.tellg()) == expected.end, "the stream stopped elsewhere");
    }
    if (in.eof()) {
      // The next reading fails, as the reference does at the end.
      require(referenceToken(input, expected.end).found == false, "input left after the end");
      in >> token;
      require(in.fail(), "reading after the end of the input succeeded");
      break;
    }
    at = expected.end;
  }
  return 0;
}
