// RegKeys: access to one place of the registry, a root key plus a prefix
// (the path of a subkey below that root, components separated by '\').
// Only '\' separates: '/' is an ordinary character of a key name, so
// createKey(u"media/types") makes one key of that name, as applications that
// keep keys such as "application/json" expect. A component "." or ".." is
// refused, and no name leads outside the registry store.
// Values are read and written below root\prefix; subkeys are created,
// tested for access, enumerated and deleted. RegKeysArray reads a list of
// such places as one layered setting store, later entries overriding
// earlier ones, and writes them together.
//
//   SmartPtr<RegKeys> settings =
//       makeNode<RegKeys>(u"Software\\Vandrel\\orxscan\\Settings", HKEY_CURRENT_USER);
//   String language = settings->queryKey(u"GUILanguage");  // NIL when unset
//
// Constructing a RegKeys for a prefix creates that key when the
// permissions allow. Value operations open root\prefix for the one call and
// close it before they return; only an owned root stays open.
//
// Ownership of the root: a RegKeys that owns its root closes it when it is
// destroyed or its root is replaced. A copy (copy constructor, operator=)
// of an owning RegKeys owns a handle of its own, a duplicate of the other's
// (RegistryStore::duplicateKey), so each handle is closed exactly once by
// its one owner; an assignment closes the handle that the assigned-to object
// owned. A copy whose duplicate cannot be had holds no root, and all its
// operations fail. A RegKeys that does not own its root copies the handle
// as it is.
//
// The store behind it is the process-wide RegistryStore (os/RegistryStore.h).
// Value types: 2 is expandable text, 4 a 32-bit number; other types pass
// through the raw operations unchanged.
//
// No locks: one thread at a time per object. Objects on several threads,
// even on one key, need nothing: the store serialises the changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrxBase/base/Export.h"
#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/OrxClass.h"
#include "OrxBase/core/SmartPtr.h"
#include "OrxBase/os/WinTypes.h"
#include "OrxBase/text/OrxString.h"

namespace ORXBASE_NAMESPACE {

class ORXBASE_API RegKeys : public BaseNode {
  ORX_DECLARE_CLASS(RegKeys)

 public:
  // The size of the buffer of the text read: a longer value reads as NIL.
  static constexpr std::uint32_t TEXT_BUFFER_BYTES = 2048;

  explicit RegKeys(const String& prefix = String::EMPTY, HKEY root = HKEY_LOCAL_MACHINE, bool ownsRoot = false);
  RegKeys(const RegKeys& other);
  RegKeys& operator=(const RegKeys& other);

  const String& getPrefix() const noexcept { return prefix_; }
  HKEY getRoot() const noexcept { return root_; }
  bool isRootOwned() const noexcept { return ownsRoot_; }

  // Replaces the prefix text only.
  void setPrefix(const String& prefix);
  // Closes an owned root (unless it is the new root itself), takes the new
  // root and owning flag, creates root\prefix when the prefix is not empty
  // (as createKey without the every-user option; a failure is ignored) and
  // takes the prefix.
  void setPrefix(const String& prefix, HKEY root, bool ownsRoot);

  // A new object with an empty prefix that owns root\prefix, opened for
  // reading or for reading and writing; null when it cannot be opened. Hold
  // it by SmartPtr.
  RegKeys* createFrom(bool writable) const;

  // The name of the index-th subkey or value of the root itself (not of
  // root\prefix), in case-insensitive name order; EMPTY when there is none.
  String getSubKey(int index) const;
  String getSubValue(int index) const;

  // The text of a value below root\prefix: at most TEXT_BUFFER_BYTES bytes
  // read as UTF-16 up to the first zero character, whatever its type (the
  // first string of a multi-string value). NIL when the value is missing,
  // larger than the buffer, or the key cannot be opened.
  String queryKey(const String& valueName) const;
  // Raw read below root\prefix: data gets the bytes, size (in: the buffer's
  // bytes, out: the value's) and type are set. False at once when data, size
  // or type is null or *size is 0; false when the value is missing or larger
  // than the buffer.
  [[nodiscard]] bool queryKey(const String& valueName, std::uint8_t* data, std::uint32_t* size,
                              std::uint32_t* type) const;

  // Writes the text with one terminating zero as type 2. A NIL text passes
  // no data, which makes it the raw write's deletion (below).
  [[nodiscard]] bool setKey(const String& valueName, const String& text) const;
  // Raw write below root\prefix. With a null data pointer it deletes the
  // subkey valueName of root\prefix instead; with an empty valueName as
  // well, which would name root\prefix itself, it is refused: false, and
  // nothing is deleted.
  [[nodiscard]] bool setKey(const String& valueName, const std::uint8_t* data, std::uint32_t size,
                            std::uint32_t type) const;

  // Creates root\prefix\keyName if it is missing ('\' only between two
  // non-empty parts). openToEveryone gives a new key full access for every
  // user; without it the key gets the rights that the process's defaults
  // give.
  [[nodiscard]] bool createKey(const String& keyName, bool openToEveryone) const;
  // Whether root\prefix\keyName can be opened for reading or for writing by
  // this process ('\' after every non-empty prefix, so an empty name ends
  // the path in '\', which names root\prefix itself).
  bool checkKey(const String& keyName, bool writable) const;
  // Deletes the subkey keyName of the root itself (not below the prefix); it
  // must have no subkeys. An empty name deletes nothing.
  [[nodiscard]] bool deleteKey(const String& keyName) const;
  // Deletes a value of the root key itself (the prefix is not used).
  [[nodiscard]] bool deleteValue(const String& valueName) const;
  // Gives every user full access to root\prefix\keyName (joined as for
  // checkKey). Only the key's owner (or root) may.
  [[nodiscard]] bool setAccessToEveryOne(const String& keyName) const;

  // The multi-string image of one text: its characters and two zero
  // characters, (length + 2) * 2 bytes, returned; 0 when buffer is null,
  // bufferSize 0 or too small, or text NIL. No splitting at any separator.
  static int stringToMultiSZ(std::uint8_t* buffer, std::uint32_t bufferSize, const String& text);

 protected:
  ~RegKeys() override;

 private:
  void closeOwnedRoot() noexcept;
  void takeRootOf(const RegKeys& other);
  // root\prefix\name with '\' only between two non-empty parts, or with '\'
  // after every non-empty prefix.
  String pathBetweenParts(const String& name) const;
  String pathAfterPrefix(const String& name) const;

  String prefix_;
  HKEY root_{};
  bool ownsRoot_ = false;
};

// An ordered list of places read as one layered store: the last entry that
// has a value wins. Entries may be null.
class ORXBASE_API RegKeysArray {
 public:
  RegKeysArray();
  RegKeysArray(const RegKeysArray& other);
  RegKeysArray& operator=(const RegKeysArray& other);
  ~RegKeysArray();

  // Appends a counted reference (null is kept as a null entry).
  void push_back(const RegKeys* keys);
  // No bounds check.
  const RegKeys* operator[](std::size_t index) const { return entries_[index].get(); }
  std::size_t size() const noexcept { return entries_.size(); }

  // The text of the last entry that has the value; NIL when none has it.
  String queryKey(const String& valueName) const;
  // Writes the text to every entry in order, going on after a failure; true
  // only when all succeeded (an empty list succeeds).
  [[nodiscard]] bool setKey(const String& valueName, const String& text) const;

 private:
  std::vector<SmartPtr<const RegKeys>> entries_;
};

}  // namespace ORXBASE_NAMESPACE
