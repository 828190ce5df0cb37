// orxscan reg: inspects and changes the registry store from the shell
// through RegKeys: lists a key's subkeys and values, reads one value, sets a
// text or a number, deletes a value or a key.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/RegistryFile.h"
#include "OrxBase/os/RegistryStore.h"
#include "OrxBase/os/Utf.h"
#include "OrxBase/platform/RegKeys.h"

namespace orxscan {
namespace {

using namespace orx;

struct KeyPath {
  HKEY root{};
  String path;       // below the root, components separated by '\'
  std::string text;  // as the user gave it, for messages
};

bool parseKeyPath(std::string_view text, KeyPath& key) {
  struct Root {
    std::string_view longName;
    std::string_view shortName;
    HKEY root;
  };
  static constexpr Root roots[] = {
      {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
      {"HKEY_USERS", "HKU", HKEY_USERS},
  };
  std::string normal(text);
  // On a shell's command line '/' may stand for '\', which needs quoting
  // there: in a KEY without any '\' every '/' separates. A KEY with '\'
  // keeps its '/' as the character of a name that it is in the registry
  // (HKCU\Software\application/json).
  if (normal.find('\\') == std::string::npos) {
    for (char& c : normal) {
      if (c == '/') c = '\\';
    }
  }
  const std::size_t separator = normal.find('\\');
  const std::string first = normal.substr(0, separator);
  for (const Root& r : roots) {
    if (compareRegistryNames(utf16FromUtf8(first), utf16FromUtf8(r.longName)) != 0 &&
        compareRegistryNames(utf16FromUtf8(first), utf16FromUtf8(r.shortName)) != 0)
      continue;
    key.root = r.root;
    const std::string below = separator == std::string::npos ? std::string() : normal.substr(separator + 1);
    key.path = String(below.c_str());
    key.text = std::string(text);
    return true;
  }
  return false;
}

// "@" stands for the default value, as in the output of list, so a value really named "@" cannot
// be addressed from here.
String valueNameOf(std::string_view name) { return name == "@" ? String::EMPTY : String(std::string(name).c_str()); }

// The place of a key without creating it.
SmartPtr<RegKeys> placeOf(const KeyPath& key) {
  // The node starts at the root and the prefix points it at the key. Callers read and write values
  // through it directly or open the key with createFrom.
  SmartPtr<RegKeys> keys = makeNode<RegKeys>(String::EMPTY, key.root);
  keys->setPrefix(key.path);
  return keys;
}

std::string hexBytes(const std::uint8_t* data, std::uint32_t size) {
  std::string out;
  // Room for a comma, two digits and the terminating zero. The first byte goes without a comma, so
  // 01 and ff become "01,ff".
  char buffer[4];
  for (std::uint32_t i = 0; i < size; ++i) {
    std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", data[i]);
    out += buffer;
  }
  return out;
}

// A value for a person: texts as they are, numbers in decimal, other types
// as their bytes.
std::string valueText(std::uint32_t type, const std::vector<std::uint8_t>& data, std::uint32_t size) {
  // Text is stored as two-byte units, so an odd size cannot be whole text and falls through to the
  // byte form.
  if ((type == registryTypeText || type == registryTypeExpandableText) && size % 2 == 0) {
    std::u16string text;
    for (std::uint32_t i = 0; i + 1 < size; i += 2) {
      // The low byte comes first, and the first zero unit ends the text: 41 00 42 00 00 00 shows
      // as "AB".
      const auto c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
      if (c == u'\0') break;
      text += c;
    }
    return utf8FromUtf16(text);
  }
  if (type == registryTypeNumber && size == 4) {
    // Lowest byte first: 2c 01 00 00 is 44 + 256 = 300. The top byte is widened to unsigned before
    // its shift, since from 0x80 upwards it would not fit a signed int.
    const std::uint32_t n = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    return std::to_string(n);
  }
  char prefix[24];
  // The type is printed in hexadecimal ahead of the bytes, so type 3 holding 01 ff shows as
  // "hex(3):01,ff".
  std::snprintf(prefix, sizeof prefix, "hex(%x):", type);
  return prefix + hexBytes(data.data(), size);
}

// Reads a value into data, which is made large enough for any value once.
bool readValue(const RegKeys& keys, const String& name, std::uint32_t& type, std::vector<std::uint8_t>& data,
               std::uint32_t& size) {
  if (data.size() < registryMaxValueBytes) data.resize(registryMaxValueBytes);
  size = static_cast<std::uint32_t>(data.size());
  return keys.queryKey(name, data.data(), &size, &type);
}

// Returns the status so that an action can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "orxscan: reg: %s\n", message.c_str());
  return EXIT_FAILED;
}

int list(const KeyPath& key) {
  const SmartPtr<RegKeys> opened(placeOf(key)->createFrom(false));
  if (!opened) return fail("cannot open the key " + key.text);
  std::string out;
  for (int i = 0;; ++i) {
    const String name = opened->getSubKey(i);
    if (name.length() == 0) break;
    out += utf8FromUtf16(name.view()) + "\\\n";
  }
  // The store's own enumeration: getSubValue cannot tell the default value,
  // whose name is empty, from the end of the list.
  std::vector<std::uint8_t> data;
  std::u16string name;
  RegStatus status = RegStatus::Ok;
  for (std::uint32_t i = 0; (status = registryStore().enumValue(opened->getRoot(), i, name)) == RegStatus::Ok; ++i) {
    const String valueName(name.c_str(), static_cast<int>(name.size()));
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    const std::string shown = name.empty() ? std::string("@") : utf8FromUtf16(name);
    if (!readValue(*opened, valueName, type, data, size)) return fail("cannot read the value " + shown);
    out += shown + " = " + valueText(type, data, size) + "\n";
  }
  // Only the end of the list ends it well: a damaged values file fails.
  if (status != RegStatus::NotFound) return fail("cannot read the values of the key " + key.text);
  std::fputs(out.c_str(), stdout);
  return finishOutput(EXIT_OK);
}

// Reads without opening the key first, so a missing key and a missing value give the same message.
int get(const KeyPath& key, std::string_view name) {
  std::vector<std::uint8_t> data;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  if (!readValue(*placeOf(key), valueNameOf(name), type, data, size))
    return fail("no value '" + std::string(name) + "' in " + key.text);
  std::fputs((valueText(type, data, size) + "\n").c_str(), stdout);
  return finishOutput(EXIT_OK);
}

// The path of the first key on the way to `key` that does not exist, empty
// when all do.
std::u16string firstMissingKey(const RegKeys& root, const KeyPath& key) {
  const std::u16string_view full = key.path.view();
  for (std::size_t at = 0; at < full.size();) {
    std::size_t end = full.find(u'\\', at);
    if (end == std::u16string_view::npos) end = full.size();
    std::u16string path(full.substr(0, end));
    if (end > at && !root.checkKey(String(path.c_str(), static_cast<int>(path.size())), false)) return path;
    at = end + 1;
  }
  return {};
}

// Deletes the keys that a failed set made: the key itself and those above
// it up to the first one that was missing.
void removeMadeKeys(const RegKeys& root, const KeyPath& key, const std::u16string& firstMade) {
  std::u16string path(key.path.view());
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  while (path.size() >= firstMade.size() && !firstMade.empty()) {
    // A key that stays (it holds another's subkey) keeps those above it too.
    if (!root.deleteKey(String(path.c_str(), static_cast<int>(path.size())))) break;
    const std::size_t separator = path.rfind(u'\\');
    if (separator == std::u16string::npos) break;
    path.resize(separator);
  }
}

int set(const KeyPath& key, std::string_view name, std::span<const std::string_view> value) {
  // The value first: a usage error makes no key.
  std::uint8_t number[4] = {};
  const bool isNumber = value.size() == 2 && value[0] == "--number";
  if (isNumber) {
    const std::string digits(value[1]);
    char* end = nullptr;
    errno = 0;
    // Decimal, or hexadecimal after 0x; never octal.
    const bool hex = digits.starts_with("0x") || digits.starts_with("0X");
    const unsigned long long n = std::strtoull(digits.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    const char first = digits.size() > (hex ? 2U : 0U) ? digits[hex ? 2 : 0] : '\0';
    if (!std::isxdigit(static_cast<unsigned char>(first)) || *end != '\0' || errno != 0 || n > 0xFFFFFFFFull)
      return usageError("reg", "reg set: '" + digits + "' is no 32-bit number");
    for (int i = 0; i < 4; ++i) number[i] = static_cast<std::uint8_t>(n >> (8 * i));
  } else if (value.size() != 1) {
    return usageError("reg", "reg set: give one text, or --number N");
  }
  const SmartPtr<RegKeys> root = makeNode<RegKeys>(String::EMPTY, key.root);
  const std::u16string firstMade = firstMissingKey(*root, key);
  if (!root->createKey(key.path, false)) return fail("cannot create the key " + key.text);
  const SmartPtr<RegKeys> keys = placeOf(key);
  const bool done = isNumber ? keys->setKey(valueNameOf(name), number, 4, registryTypeNumber)
                             : keys->setKey(valueNameOf(name), String(std::string(value[0]).c_str()));
  if (!done) {
    removeMadeKeys(*root, key, firstMade);
    return fail("cannot set the value '" + std::string(name) + "' in " + key.text);
  }
  return finishOutput(EXIT_OK);
}

// Without a value name the key itself is deleted, by its path below the root; with one, only that
// value goes and the key stays.
int remove(const KeyPath& key, std::span<const std::string_view> name) {
  if (name.empty()) {
    if (!makeNode<RegKeys>(String::EMPTY, key.root)->deleteKey(key.path))
      return fail("cannot delete the key " + key.text + " (missing, not allowed, or it has subkeys)");
    return finishOutput(EXIT_OK);
  }
  // Deleting a value needs the key opened for writing, where list opens it with false.
  const SmartPtr<RegKeys> opened(placeOf(key)->createFrom(true));
  if (!opened) return fail("cannot open the key " + key.text + " for writing");
  if (!opened->deleteValue(valueNameOf(name[0])))
    return fail("cannot delete the value '" + std::string(name[0]) + "' in " + key.text);
  return finishOutput(EXIT_OK);
}

int runReg(std::span<const std::string_view> args) {
  if (args.empty()) return usageError("reg", "reg: missing action (list, get, set or delete)");
  const std::string_view action = args[0];
  if (action != "list" && action != "get" && action != "set" && action != "delete")
    return usageError("reg", "reg: unknown action '" + std::string(action) + "'");
  if (args.size() < 2) return usageError("reg", "reg " + std::string(action) + ": missing key");
  KeyPath key;
  if (!parseKeyPath(args[1], key))
    return usageError("reg", "reg: '" + std::string(args[1]) + "' does not start with a root (HKCU, HKLM, HKCR, HKU)");
  const std::span<const std::string_view> rest = args.subspan(2);
  if (action == "list") {
    if (!rest.empty()) return usageError("reg", "reg list: unexpected argument '" + std::string(rest[0]) + "'");
    return list(key);
  }
  if (action == "delete") {
    if (rest.size() > 1) return usageError("reg", "reg delete: unexpected argument '" + std::string(rest[1]) + "'");
    return remove(key, rest);
  }
  if (rest.empty()) return usageError("reg", "reg " + std::string(action) + ": missing value name");
  if (action == "get") {
    if (rest.size() > 1) return usageError("reg", "reg get: unexpected argument '" + std::string(rest[1]) + "'");
    return get(key, rest[0]);
  }
  return set(key, rest[0], rest.subspan(1));
}

std::string help() {
  return "usage: orxscan reg list KEY\n"
         "       orxscan reg get KEY NAME\n"
         "       orxscan reg set KEY NAME TEXT\n"
         "       orxscan reg set KEY NAME --number N\n"
         "       orxscan reg delete KEY [NAME]\n"
         "\n"
         "Inspects and changes the registry store of the library. KEY starts with its\n"
         "root, HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE (HKLM), HKEY_CLASSES_ROOT\n"
         "(HKCR) or HKEY_USERS (HKU), followed by the key's path; components are\n"
         "separated by '\\', or by '/' in a KEY without '\\' (with '\\', '/' is a\n"
         "character of a name, as in HKCU\\Software\\application/json). NAME @ is\n"
         "the key's default value.\n"
         "\n"
         "  list    the subkeys (ending in '\\') and the values (NAME = VALUE) of KEY\n"
         "  get     one value: a text as it is, a number in decimal, other types as\n"
         "          hex(TYPE): and their bytes\n"
         "  set     a text (type 2) or a 32-bit number (type 4; decimal or 0x...),\n"
         "          creating KEY when it is missing\n"
         "  delete  the value NAME of KEY, or without NAME the key KEY itself, which\n"
         "          must have no subkeys\n"
         "\n"
         "The roots lie below $ORX_REGISTRY_ROOT when it is set; otherwise the current\n"
         "user's below $XDG_CONFIG_HOME/orxbase/registry (~/.config/...), the others\n"
         "below /var/lib/orxbase/registry.\n";
}

}  // namespace

const Command regCommand{"reg", "list, read and change the registry store", help, runReg};

}  // namespace orxscan
