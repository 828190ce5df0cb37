// orxrc: the resource compiler of modules built on OrxBase.
//
//   orxrc source  <manifest> <output.cpp>     <depfile>
//   orxrc langmod <manifest> <output.orxlang> <depfile>
//
// Reads a resource manifest and writes either a C++ source whose table the
// module compiles in (it registers itself with the module's Module at load)
// or a language module in the container format of OrxBase's
// core/LanguageModule.h. The source's resource bytes go to a file beside it
// (output.bin for output.cpp), which the source takes in through the
// assembler: the build tool must rebuild the source's object whenever
// either changes. The depfile names the manifest and every file that it
// lists, for the build tool.
//
// A manifest has one resource per line, four fields separated by blanks
// (a field with blanks in it is written in double quotes); "#" starts a
// comment line:
//
//   # type     name          language  file
//   METADATA   resource.h    0x0409    resource.h
//   STRING     *             0x0409    strings.txt
//   VERSION    1             0         version.txt
//   RCDATA     42            0x0407    data.bin
//
// A type or name is a decimal number (at most 65535) or a text (1 to 255
// characters, no NUL; names compare without case for a-z); the types
// STRING (6), RCDATA (10), GROUP_CURSOR (12: a .cur file) and VERSION (16)
// are numbers. The language is a
// language id, decimal or 0x-hexadecimal (0: neutral). Files are relative to
// the manifest's folder. A STRING row has the name "*" and names a string
// table: one text per line, "<id> <text>" (UTF-8; the escapes \n, \r, \t,
// \" and \\ stand for their characters; blank lines and lines starting with
// "#" are skipped), each becoming a string resource with that id.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrxBase/core/LanguageModuleLayout_p.h"
#include "OrxBase/os/Utf8Sequence_p.h"

namespace {

struct Key {
  std::uint32_t id = 0;
  std::u16string text;  // empty: a number
};

struct Resource {
  Key type;
  Key name;
  std::uint16_t language = 0;
  std::string bytes;
  std::string origin;  // where the row was, for messages
};

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text as UTF-16; a text that is not well-formed UTF-8 is refused
// (the library's codec would replace what is ill-formed).
std::u16string utf16FromUtf8(const std::string& text, const std::string& where) {
  std::u16string out;
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = at + text.size();
  while (at < end) {
    if (*at < 0x80) {
      out.push_back(static_cast<char16_t>(*at++));
      continue;
    }
    const auto sequence = ORXBASE_NAMESPACE::detail::decodeUtf8Sequence(at, end);
    if (!sequence.wellFormed) throw Failure(where + ": the text is not UTF-8");
    char32_t cp = sequence.codePoint;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    at += sequence.length;
  }
  return out;
}

bool isDecimal(const std::string& text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Key keyFrom(const std::string& field, bool isType, const std::string& where) {
  Key key;
  if (isType) {
    if (field == "STRING") return Key{6, {}};
    if (field == "RCDATA") return Key{10, {}};
    if (field == "GROUP_CURSOR") return Key{12, {}};
    if (field == "VERSION") return Key{16, {}};
  }
  if (isDecimal(field)) {
    const unsigned long value = std::stoul(field);
    if (value == 0 || value > 0xFFFF) throw Failure(where + ": a number must lie between 1 and 65535");
    key.id = static_cast<std::uint32_t>(value);
    return key;
  }
  key.text = utf16FromUtf8(field, where);
  if (key.text.empty() || key.text.size() > ORXBASE_NAMESPACE::detail::kLanguageModuleMaxNameUnits) {
    throw Failure(where + ": a name has 1 to 255 characters");
  }
  // A module ends a name at its first NUL: two names that differ after one
  // would become one.
  if (key.text.find(u'\0') != std::u16string::npos) throw Failure(where + ": a name holds no NUL character");
  return key;
}

std::uint16_t languageFrom(const std::string& field, const std::string& where) {
  try {
    std::size_t used = 0;
    const unsigned long value = std::stoul(field, &used, 0);
    if (used == field.size() && value <= 0xFFFF) return static_cast<std::uint16_t>(value);
  } catch (const std::exception&) {
  }
  throw Failure(where + ": the language must be a language id (0 to 0xFFFF)");
}

std::vector<std::string> fieldsOf(const std::string& line, const std::string& where) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string field;
    if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw Failure(where + ": a quote is not closed");
      field = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') field.push_back(line[i++]);
    }
    fields.push_back(field);
  }
  return fields;
}

std::string readFile(const std::string& path, const std::string& where) {
  // Only a regular file: a folder or a FIFO would fail the stream (or wait)
  // without saying which row named it.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw Failure(where + ": cannot read " + path + " (no file)");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(where + ": cannot read " + path);
  try {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    throw Failure(where + ": cannot read " + path);
  }
}

std::string unescaped(const std::string& text, const std::string& where) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i >= text.size()) throw Failure(where + ": a backslash ends the text");
    switch (text[i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        throw Failure(where + ": unknown escape \\" + std::string(1, text[i]));
    }
  }
  return out;
}

void addStringTable(const std::string& path, std::uint16_t language, const std::string& where,
                    std::vector<Resource>& resources) {
  std::istringstream in(readFile(path, where));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string at = path + ":" + std::to_string(number);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::size_t idEnd = line.find_first_of(" \t", start);
    const std::string id = line.substr(start, idEnd == std::string::npos ? std::string::npos : idEnd - start);
    if (!isDecimal(id) || std::stoul(id) > 0xFFFF) throw Failure(at + ": a string id is a number up to 65535");
    std::string text;
    if (idEnd != std::string::npos) {
      const std::size_t textStart = line.find_first_not_of(" \t", idEnd);
      if (textStart != std::string::npos) text = line.substr(textStart);
    }
    Resource r;
    r.type = Key{6, {}};
    r.name = Key{static_cast<std::uint32_t>(std::stoul(id)), {}};
    r.language = language;
    r.bytes = unescaped(text, at);
    utf16FromUtf8(r.bytes, at);
    r.origin = at;
    resources.push_back(std::move(r));
  }
}

std::vector<Resource> readManifest(const std::string& manifest, std::vector<std::string>& inputs) {
  const std::string text = readFile(manifest, "orxrc");
  const std::size_t slash = manifest.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : manifest.substr(0, slash + 1);
  std::istringstream in(text);
  std::vector<Resource> resources;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = manifest + ":" + std::to_string(number);
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::vector<std::string> fields = fieldsOf(line, where);
    if (fields.size() != 4) throw Failure(where + ": a row has four fields: type, name, language, file");
    const std::string path = !fields[3].empty() && fields[3][0] == '/' ? fields[3] : folder + fields[3];
    inputs.push_back(path);
    const Key type = keyFrom(fields[0], true, where);
    const std::uint16_t language = languageFrom(fields[2], where);
    if (type.text.empty() && type.id == 6) {
      if (fields[1] != "*") throw Failure(where + ": a STRING row has the name * and names a string table");
      addStringTable(path, language, where, resources);
      continue;
    }
    Resource r;
    r.type = type;
    r.name = keyFrom(fields[1], false, where);
    r.language = language;
    r.bytes = readFile(path, where);
    if (r.bytes.size() > 0xFFFFFFFFu) throw Failure(where + ": the file is larger than 4 GiB");
    r.origin = where;
    resources.push_back(std::move(r));
  }
  return resources;
}

// The order of the library's lookups: numbers before texts, numbers by
// value, texts by code units with a-z folded to A-Z, a prefix first.
int compareKeys(const Key& a, const Key& b) {
  if (a.text.empty() != b.text.empty()) return a.text.empty() ? -1 : 1;
  if (a.text.empty()) return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  const std::size_t common = std::min(a.text.size(), b.text.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (fold(a.text[i]) != fold(b.text[i])) return fold(a.text[i]) < fold(b.text[i]) ? -1 : 1;
  }
  return a.text.size() < b.text.size() ? -1 : (a.text.size() > b.text.size() ? 1 : 0);
}

int compareResources(const Resource& a, const Resource& b) {
  if (int c = compareKeys(a.type, b.type); c != 0) return c;
  if (int c = compareKeys(a.name, b.name); c != 0) return c;
  return a.language < b.language ? -1 : (a.language > b.language ? 1 : 0);
}

void sortAndCheck(std::vector<Resource>& resources) {
  std::stable_sort(resources.begin(), resources.end(),
                   [](const Resource& a, const Resource& b) { return compareResources(a, b) < 0; });
  for (std::size_t i = 1; i < resources.size(); ++i) {
    if (compareResources(resources[i - 1], resources[i]) == 0) {
      throw Failure(resources[i].origin + ": the resource is defined twice (also at " + resources[i - 1].origin + ")");
    }
  }
}

std::string wideLiteral(const std::u16string& text) {
  std::string out = "u\"";
  char unit[8];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "\\x%04X", static_cast<unsigned>(c));
    out += unit;
  }
  return out + "\"";
}

std::string keyFields(const Key& key) {
  if (key.text.empty()) return std::to_string(key.id) + ", nullptr";
  return "0, " + wideLiteral(key.text);
}

// The bytes of the resources, laid one after the other, each at a multiple
// of 8 bytes: offsets[i] is where resource i starts. The generated source
// takes this file in whole with the assembler's .incbin, so that the
// compiler never parses the bytes as numbers (an 8 MiB resource as a
// decimal list cost half a minute and more than a gigabyte to compile).
std::string resourceBytes(const std::vector<Resource>& resources, std::vector<std::size_t>& offsets) {
  std::string bytes;
  for (const Resource& r : resources) {
    bytes.append((8 - bytes.size() % 8) % 8, '\0');
    offsets.push_back(bytes.size());
    bytes += r.bytes;
  }
  return bytes;
}

// The path of the file with the bytes: the source's name with .bin in place
// of .cpp, absolute, since the compiler runs in another folder than orxrc.
std::string bytesPathFor(const std::string& source) {
  std::string path = std::filesystem::absolute(source).lexically_normal().string();
  const std::string extension = ".cpp";
  if (path.size() > extension.size() &&
      path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
    path.resize(path.size() - extension.size());
  }
  return path + ".bin";
}

// A symbol name of the module's bytes that no other generated source of the
// same module has: the C identifier of the path with a hash of it.
std::string bytesSymbolFor(const std::string& bytesPath) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : bytesPath) hash = (hash ^ c) * 16777619u;
  const std::size_t slash = bytesPath.find_last_of('/');
  std::string name = "orxrc_";
  for (char c : bytesPath.substr(slash == std::string::npos ? 0 : slash + 1)) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name.push_back(word ? c : '_');
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%08x", static_cast<unsigned>(hash));
  return name + suffix;
}

// text as the contents of a C++ narrow string literal.
std::string cppStringContents(const std::string& text) {
  std::string out;
  char octal[8];
  for (char c : text) {
    const auto unit = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (unit < 0x20 || unit >= 0x7F) {
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(unit));
      out += octal;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The generated source: the table of the resources, whose data point into
// the bytes of the file at bytesPath (see resourceBytes), which an
// assembler statement takes in under a hidden symbol of the module.
std::string cppSource(const std::string& manifest, const std::vector<Resource>& resources,
                      const std::vector<std::size_t>& offsets, std::size_t byteCount, const std::string& bytesPath) {
  std::ostringstream out;
  const std::string symbol = bytesSymbolFor(bytesPath);
  out << "// Generated by orxrc from " << manifest << ". Do not edit.\n"
      << "#include \"OrxBase/core/ResourceTable.h\"\n\n";
  if (byteCount > 0) {
    // A path as a string of the assembler: backslashes and quotes escaped.
    std::string asmPath;
    for (char c : bytesPath) {
      if (c == '\\' || c == '"') asmPath.push_back('\\');
      asmPath.push_back(c);
    }
    out << "// The bytes of the resources, from " << bytesPath << ".\n"
        << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << symbol << "[];\n"
        << "__asm__(\n"
        << "    \".pushsection .rodata." << symbol << ",\\\"a\\\",@progbits\\n\"\n"
        << "    \".balign 8\\n\"\n"
        << "    \".globl " << symbol << "\\n\"\n"
        << "    \".hidden " << symbol << "\\n\"\n"
        << "    \".type " << symbol << ", @object\\n\"\n"
        << "    \"" << symbol << ":\\n\"\n"
        << "    \".incbin \\\"" << cppStringContents(asmPath) << "\\\"\\n\"\n"
        << "    \".size " << symbol << ", " << byteCount << "\\n\"\n"
        << "    \".popsection\\n\");\n\n";
  }
  out << "namespace {\n\nconst ::ORXBASE_NAMESPACE::ResourceEntry entries[] = {\n";
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    out << "    {" << keyFields(r.type) << ", " << keyFields(r.name) << ", " << r.language << ", ";
    if (r.bytes.empty()) {
      out << "nullptr, 0},\n";
    } else {
      out << symbol << " + " << offsets[i] << ", " << r.bytes.size() << "},\n";
    }
  }
  if (resources.empty()) out << "    {0, nullptr, 0, nullptr, 0, nullptr, 0},\n";
  out << "};\n\nconst ::ORXBASE_NAMESPACE::ResourceRegistration registration(entries, " << resources.size()
      << ");\n\n}  // namespace\n";
  return out.str();
}

void put32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}
void put16(std::string& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

std::string languageModule(const std::vector<Resource>& resources) {
  using namespace ORXBASE_NAMESPACE::detail;
  using Header = LanguageModuleHeaderField;
  using Entry = LanguageModuleEntryField;
  const std::size_t namesOffset = kLanguageModuleHeaderSize + kLanguageModuleEntrySize * resources.size();
  std::string names;
  std::map<std::u16string, std::uint32_t> nameOffsets;
  auto nameField = [&](const Key& key) -> std::uint32_t {
    if (key.text.empty()) return key.id;
    auto [it, added] = nameOffsets.emplace(key.text, static_cast<std::uint32_t>(names.size()));
    if (added) {
      for (char16_t c : key.text) {
        names.push_back(static_cast<char>(c & 0xFF));
        names.push_back(static_cast<char>(c >> 8));
      }
      names.append(2, '\0');
    }
    return kLanguageModuleTextFlag | it->second;
  };
  std::vector<std::uint32_t> typeFields;
  std::vector<std::uint32_t> nameFields;
  for (const Resource& r : resources) {
    typeFields.push_back(nameField(r.type));
    nameFields.push_back(nameField(r.name));
  }
  std::string out(namesOffset, '\0');
  std::memcpy(out.data(), kLanguageModuleMagic, sizeof kLanguageModuleMagic);
  put32(out, Header::version, kLanguageModuleVersion);
  put32(out, Header::count, static_cast<std::uint32_t>(resources.size()));
  put32(out, Header::namesOffset, static_cast<std::uint32_t>(namesOffset));
  put32(out, Header::namesSize, static_cast<std::uint32_t>(names.size()));
  out += names;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    out.append(
        (kLanguageModuleDataAlignment - out.size() % kLanguageModuleDataAlignment) % kLanguageModuleDataAlignment,
        '\0');
    const std::size_t entry = kLanguageModuleHeaderSize + kLanguageModuleEntrySize * i;
    put32(out, entry + Entry::type, typeFields[i]);
    put32(out, entry + Entry::name, nameFields[i]);
    put16(out, entry + Entry::language, resources[i].language);
    put32(out, entry + Entry::dataOffset, static_cast<std::uint32_t>(out.size()));
    put32(out, entry + Entry::dataSize, static_cast<std::uint32_t>(resources[i].bytes.size()));
    out += resources[i].bytes;
  }
  if (out.size() > 0xFFFFFFFFu) throw Failure("orxrc: a language module holds at most 4 GiB");
  return out;
}

std::string escapedPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw Failure("orxrc: cannot write " + path);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) throw Failure("orxrc: cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "source") != 0 && std::strcmp(argv[1], "langmod") != 0)) {
    std::cerr << "usage: orxrc source|langmod <manifest> <output> <depfile>\n";
    return 2;
  }
  try {
    const std::string manifest = argv[2];
    std::vector<std::string> inputs{manifest};
    std::vector<Resource> resources = readManifest(manifest, inputs);
    sortAndCheck(resources);
    if (std::strcmp(argv[1], "source") == 0) {
      // The bytes first: the source that takes them in comes after them.
      std::vector<std::size_t> offsets;
      const std::string bytes = resourceBytes(resources, offsets);
      const std::string bytesPath = bytesPathFor(argv[3]);
      writeFile(bytesPath, bytes);
      writeFile(argv[3], cppSource(manifest, resources, offsets, bytes.size(), bytesPath));
    } else {
      writeFile(argv[3], languageModule(resources));
    }
    std::string depfile = escapedPath(argv[3]) + ":";
    for (const std::string& input : inputs) depfile += " " + escapedPath(input);
    writeFile(argv[4], depfile + "\n");
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
    return 1;
  }
  return 0;
}
