/*
 * Chains the process's Module objects, finds their resources and runs callbacks when threads end.
 * A ModuleEntry drives internalInit, which records the handles, asks the installed loader for a
 * language module and then parses the symbols through the ordinary lookup path. Lookups that need
 * a record go through findResourceImpl: lookUp picks the source, then chooseRecord picks the
 * language. findResource without a language variable asks containingModule first, which stops at
 * the module handle. Throughout, resourceModuleHandle_ equal to moduleHandle_ means that no
 * language module is held. The thread-exit part has its own lock and follows the order
 * beginLibraryAttach, endLibraryAttach, beginLibraryDetach.
 */
#include "OrxBase/core/Module.h"

#include <atomic>
#include <new>
#include <set>
#include <streambuf>

#include "OrxBase/base/NoDestructor.h"
#include "OrxBase/core/LanguageModule.h"
#include "OrxBase/core/ModuleLifecycle_p.h"
#include "OrxBase/core/ResourceSource_p.h"
#include "OrxBase/core/ResourceTable.h"
#include "OrxBase/os/ContractCheck.h"
#include "OrxBase/os/CriticalSection.h"
#include "OrxBase/os/Locale.h"
#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/os/ThreadExit.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {

// Constant initial values put these three in place before any dynamic initialisation, so a Module
// made by another source file's static object already finds a valid empty list.
Module* Module::head = nullptr;
Module* Module::tail = nullptr;
std::uint64_t Module::count = 0;

namespace {

constinit std::atomic<SatelliteLoader> satelliteLoader{nullptr};
constinit std::atomic<AFX_MODULE_STATE*> theModuleState{nullptr};

constexpr unsigned short kNoLanguage = 0xFFFF;
constexpr std::uint16_t kNeutral = 0;
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;
// Bits 16 to 19 of a locale identifier, directly above the 16-bit language; chooseRecord carries
// them over from the thread's locale.
constexpr std::uint32_t kSortBits = 0xF0000;

// Reads exactly the bytes of a resource, which stay where they are.
class ResourceStreambuf final : public std::streambuf {
 public:
  ResourceStreambuf(const unsigned char* data, std::uint32_t size) {
    // The get area is only read; streambuf's interface just is not const.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    // The whole resource is the get area from the start. Since underflow is not overridden,
    // reading past the last byte gives end-of-file; seekoff and seekpos are not overridden either,
    // so repositioning the stream fails.
    setg(begin, begin, begin + size);
  }
};

class ResourceStream final : public std::istream {
 public:
  // The istream base is constructed before buffer_, so it cannot be given the buffer yet and
  // starts with a null one, which sets badbit. The rdbuf call in the body installs the finished
  // buffer and clears that state; without it every read would fail.
  ResourceStream(const unsigned char* data, std::uint32_t size) : std::istream(nullptr), buffer_(data, size) {
    rdbuf(&buffer_);
  }

 private:
  ResourceStreambuf buffer_;
};

const detail::ResourceRecord* recordInLanguage(std::span<const detail::ResourceRecord> records,
                                               std::uint16_t language) {
  for (const detail::ResourceRecord& r : records) {
    if (r.language == language) return &r;
  }
  return nullptr;
}

// What a lookup takes when no language was chosen.
[[gnu::always_inline]] inline const detail::ResourceRecord* defaultRecord(
    std::span<const detail::ResourceRecord> records) {
  // The span must not be empty, because front() would then be undefined; callers test the count
  // first. A single record is taken whatever its language.
  if (records.size() == 1) return &records.front();
  if (const auto* neutral = recordInLanguage(records, kNeutral)) return neutral;
  if (const auto* english = recordInLanguage(records, kEnglishUnitedStates)) return english;
  return &records.front();
}

}  // namespace

// Installing a loader does not touch existing Modules: the pointer is read in findSatellite, so it
// takes effect at the next initialisation or late table attachment.
SatelliteLoader setSatelliteLoader(SatelliteLoader loader) noexcept {
  return satelliteLoader.exchange(loader, std::memory_order_acq_rel);
}

// The old tail is captured as the predecessor before tail moves to this object; next_ stays null
// from its default initialiser, which marks the end of the list.
Module::Module() noexcept : previous_(tail) {
  if (tail != nullptr) {
    tail->next_ = this;
  } else {
    head = this;
  }
  tail = this;
  ++count;
}

Module::~Module() {
  // Each neighbour's link is redirected, or head or tail where there is no neighbour, so removing
  // the sole element leaves both null. Termination follows the unlinking and does nothing if a
  // ModuleEntry has already done it.
  --count;
  (previous_ ? previous_->next_ : head) = next_;
  (next_ ? next_->previous_ : tail) = previous_;
  internalTerm();
}

bool Module::internalInit(HINSTANCE instance) {
  if (!ORX_CHECK(instance != nullptr) || initialised_) return false;
  moduleHandle_ = instance;
  // Starts out as the module itself, the state for "no language module"; findSatellite replaces it
  // only on success.
  resourceModuleHandle_ = instance;
  const std::u16string name = moduleNameFromPath(utf16FromUtf8(modulePathFromHandle(instance)));
  name_ = String(name.c_str());
  // Must be set before the two calls below: lookUp and sourceOf return nothing while it is false,
  // so the symbols could not be loaded.
  initialised_ = true;
  // The search for the language module may read the module's own version
  // resource, so it comes once the module can be read.
  findSatellite();
  // Comes after findSatellite because the lookup prefers the language module, whose "resource.h"
  // then wins over the module's own.
  loadSymbols();
  return true;
}

void Module::internalTerm() noexcept {
  // Makes a second call harmless, as both ~ModuleEntry and ~Module may get here.
  if (!initialised_) return;
  // Dropped before the language module is freed, so that no pointer into it outlives it.
  // moduleHandle_, the name and the attached table are left as they are.
  satelliteResources_ = nullptr;
  if (resourceModuleHandle_ != moduleHandle_) freeLanguageModule(resourceModuleHandle_);
  resourceModuleHandle_ = nullptr;
  symbols_.reset();
  initialised_ = false;
}

void Module::findSatellite() {
  SatelliteLoader loader = satelliteLoader.load(std::memory_order_acquire);
  if (loader == nullptr) return;
  const HINSTANCE satellite = loader(moduleHandle_, kNoLanguage);
  // Null and the module's own handle both leave the fields unchanged, so lookups stay with the
  // module's own resources. A different handle is taken only if isLanguageModule accepts it.
  if (satellite != nullptr && satellite != moduleHandle_ && isLanguageModule(satellite)) {
    resourceModuleHandle_ = satellite;
    satelliteResources_ = detail::languageModuleSource(satellite);
  }
}

void Module::attachResources(const ResourceEntry* entries, std::size_t entryCount) {
  // Before initialisation storing the table is all that happens; internalInit does the searching
  // and parsing later.
  ownResources_ = detail::sourceFromTable(entries, entryCount);
  if (!initialised_) return;
  // A module's static objects are made in no fixed order: when its table
  // comes after its initialisation, the search for its language module runs
  // again, now with the product folder that its version resource names.
  if (resourceModuleHandle_ == moduleHandle_) findSatellite();
  // Symbols that were already parsed, for instance from the language module, are kept. Otherwise
  // the header may have been missed merely because this table was not there yet.
  if (!symbols_) loadSymbols();
}

// Takes away only the compiled-in table; symbols and language module stay until internalTerm.
void Module::detachResources() noexcept { ownResources_.reset(); }

void Module::loadSymbols() {
  // Parsing goes into a fresh table that is kept only on success. A missing or unparsable header
  // leaves symbols_ null, and getResourceSymbols then hands out SymbolTable::EMPTY.
  auto table = std::make_unique<SymbolTable>();
  std::unique_ptr<std::istream> header = loadResource(String(u"resource.h"), u"METADATA", true);
  if (header && table->parseHeaderFile(*header)) {
    symbols_ = std::move(table);
  } else {
    symbols_.reset();
  }
}

const detail::ResourceSource* Module::sourceOf(bool useSatellite) const noexcept {
  // Null is an ordinary answer here, also when no table is attached; lookUp treats it like a
  // source without the resource.
  if (!initialised_) return nullptr;
  // The language module's source is kept while the module holds it, so
  // that a lookup takes no lock.
  if (useSatellite && resourceModuleHandle_ != moduleHandle_) return satelliteResources_;
  return ownResources_.get();
}

Module::Found Module::lookUp(const detail::ResourceKey& name, const detail::ResourceKey& type,
                             bool useSatellite) const noexcept {
  if (name.isNothing() || type.isNothing() || !initialised_) return {};
  // Without a language module both searches would read the module itself.
  if (resourceModuleHandle_ == moduleHandle_) useSatellite = false;
  const detail::ResourceSource* source = sourceOf(useSatellite);
  std::span<const detail::ResourceRecord> records;
  if (source != nullptr) records = source->find(type, name);
  if (records.empty()) {
    // The nested call passes false, so the recursion is at most one level deep.
    if (useSatellite) return lookUp(name, type, false);
    return {};
  }
  // The handle matches the source that was searched, and the chosen record stays null for
  // findResourceImpl to fill in.
  return Found{useSatellite ? resourceModuleHandle_ : moduleHandle_, source, records.data(), records.size(), nullptr};
}

const detail::ResourceRecord* Module::chooseRecord(const Found& found, std::uint32_t* language) noexcept {
  const std::span<const detail::ResourceRecord> records(found.records, found.count);
  // No variable means no preference: the thread's locale is not consulted at all.
  if (language == nullptr) return defaultRecord(records);
  const detail::ResourceRecord* chosen = nullptr;
  const std::uint32_t threadLocale = getThreadLocale();
  if (*language == 0) *language = threadLocale;
  const auto wanted = static_cast<std::uint16_t>(*language & 0xFFFF);
  // Clears the sublanguage bits: 0x0C07 becomes 0x0007. The later comparison is exact, so a record
  // in 0x0407 does not match. With records in 0x0407 and 0x0409 nothing is chosen, defaultRecord
  // returns the 0x0409 one, and the variable reports the thread's locale.
  const auto primary = static_cast<std::uint16_t>(wanted & 0x3FF);
  // The only record counts as chosen even if another language was asked for, and its own language
  // is reported.
  if (records.size() == 1) {
    chosen = &records.front();
  } else if ((chosen = recordInLanguage(records, wanted)) == nullptr) {
    chosen = recordInLanguage(records, primary);
  }
  *language = threadLocale;
  // With a chosen language of 0x0409 and a thread locale of 0x10407 the result is 0x10409.
  if (chosen != nullptr) *language = chosen->language | (threadLocale & kSortBits);
  return chosen != nullptr ? chosen : defaultRecord(records);
}

Module::Found Module::findResourceImpl(const detail::ResourceKey& name, const detail::ResourceKey& type,
                                       bool useSatellite, std::uint32_t* language) const {
  Found found = lookUp(name, type, useSatellite);
  // On a miss chooseRecord does not run, so the caller's language variable keeps its value and a
  // null record reliably means "not found".
  if (found.count != 0) found.record = chooseRecord(found, language);
  return found;
}

Module::Found Module::findResourceImpl(const String& name, const detail::ResourceKey& type, bool useSatellite,
                                       std::uint32_t* language) const {
  if (name.isNil()) return {};
  // The String's own length saves measuring the text. Resource names hold
  // no null character, so a name with one can only match by the text
  // before it, as a terminated text would: that is tried on a miss only.
  const std::u16string_view text = name.view();
  Found found = findResourceImpl(detail::ResourceKey{0, text}, type, useSatellite, language);
  if (found.record == nullptr) {
    // The retry still sees the language originally requested, since the miss above did not change
    // it. A name of "icon", a null character and "x" is searched again as "icon".
    if (const std::size_t end = text.find(u'\0'); end != std::u16string_view::npos) {
      found = findResourceImpl(detail::ResourceKey{0, text.substr(0, end)}, type, useSatellite, language);
    }
  }
  return found;
}

template <typename Name>
std::pair<const unsigned char*, std::uint32_t> Module::getResourceImpl(const Name& name,
                                                                       const detail::ResourceKey& type,
                                                                       bool useSatellite,
                                                                       std::uint32_t* language) const {
  const Found found = findResourceImpl(name, type, useSatellite, language);
  // A resource of size 0 is reported like a missing one, although findResource returns a module
  // handle for it. The language variable has been updated by then.
  if (found.record == nullptr || found.record->size == 0) return {nullptr, 0};
  return {found.record->data, found.record->size};
}

template <typename Name>
std::unique_ptr<std::istream> Module::loadResourceImpl(const Name& name, const detail::ResourceKey& type,
                                                       bool useSatellite) const {
  // Passing a variable that holds 0 selects by the thread's locale; a null pointer would select
  // the neutral or English record instead.
  std::uint32_t language = 0;
  auto [data, size] = getResourceImpl(name, type, useSatellite, &language);
  if (data == nullptr) return {};
  return std::make_unique<ResourceStream>(data, size);
}

namespace {

detail::ResourceKey keyOfId(unsigned id) noexcept { return detail::resourceKeyOf(makeIntResource(id)); }

}  // namespace

// findResource reports only where a resource is, so that its lookups
// without a language variable skip the choice among the languages. Both
// are built into findResource: a lookup is a few nanoseconds, a call more
// is a good part of them.
template <typename Find>
[[gnu::always_inline]] inline HINSTANCE Module::containingModule(bool useSatellite, const Find& find) const noexcept {
  if (!initialised_) return nullptr;
  // Yields the same handle as lookUp with the same fallback, but keeps no records. A language
  // module without a source is passed over.
  if (useSatellite && resourceModuleHandle_ != moduleHandle_ && satelliteResources_ != nullptr &&
      !find(*satelliteResources_).empty()) {
    return resourceModuleHandle_;
  }
  const detail::ResourceSource* own = ownResources_.get();
  return own != nullptr && !find(*own).empty() ? moduleHandle_ : nullptr;
}

HINSTANCE Module::findResource(const String& name, ResourceType type, bool useSatellite,
                               std::uint32_t* language) const {
  // A NIL name skips the shortcut and gets its null result from findResourceImpl.
  if (language == nullptr && !name.isNil()) {
    const detail::ResourceKey key{0, name.view()};
    const detail::ResourceKey typeKey = detail::resourceKeyOf(type.get());
    const HINSTANCE found =
        containingModule(useSatellite, [&](const detail::ResourceSource& source) { return source.find(typeKey, key); });
    if (found != nullptr) return found;
    // A miss: the name may hold a null character (findResourceImpl(String)).
  }
  return findResourceImpl(name, detail::resourceKeyOf(type.get()), useSatellite, language).module;
}

HINSTANCE Module::findResource(unsigned id, ResourceType type, bool useSatellite, std::uint32_t* language) const {
  if (language == nullptr) {
    // Numbers are 16 bits wide, as in the integer-resource form.
    if (isIntResource(type.get())) {
      const std::uint32_t typeId = intResourceId(type.get());
      // Drops the high bits, so 0x10065 looks up the same resource as 0x65. A numeric type and
      // name can then be searched without building keys.
      const std::uint32_t nameId = id & 0xFFFFu;
      return containingModule(
          useSatellite, [&](const detail::ResourceSource& source) { return source.findNumbered(typeId, nameId); });
    }
    const detail::ResourceKey key = keyOfId(id);
    const detail::ResourceKey typeKey = detail::resourceKeyOf(type.get());
    return containingModule(useSatellite,
                            [&](const detail::ResourceSource& source) { return source.find(typeKey, key); });
  }
  return findResourceImpl(keyOfId(id), detail::resourceKeyOf(type.get()), useSatellite, language).module;
}

std::pair<const unsigned char*, std::uint32_t> Module::getResource(const String& name, ResourceType type,
                                                                   bool useSatellite, std::uint32_t* language) const {
  return getResourceImpl(name, detail::resourceKeyOf(type.get()), useSatellite, language);
}

std::pair<const unsigned char*, std::uint32_t> Module::getResource(unsigned id, ResourceType type, bool useSatellite,
                                                                   std::uint32_t* language) const {
  return getResourceImpl(keyOfId(id), detail::resourceKeyOf(type.get()), useSatellite, language);
}

std::unique_ptr<std::istream> Module::loadResource(const String& name, ResourceType type, bool useSatellite) const {
  return loadResourceImpl(name, detail::resourceKeyOf(type.get()), useSatellite);
}

std::unique_ptr<std::istream> Module::loadResource(unsigned id, ResourceType type, bool useSatellite) const {
  return loadResourceImpl(keyOfId(id), detail::resourceKeyOf(type.get()), useSatellite);
}

String String::loadFromResource(std::uint32_t id, const Module& module) {
  // The resource module first, then the module's own table.
  for (bool useSatellite : {true, false}) {
    const Module::Found found = module.lookUp(keyOfId(id), keyOfId(RT_STRING), useSatellite);
    if (found.count == 0) continue;
    // The chosen language is not reported: a text in one language needs no
    // look at the thread's locale.
    std::uint32_t language = 0;
    // The initial 0 makes chooseRecord go by the thread's locale when there are several languages.
    const detail::ResourceRecord& record = found.count == 1 ? *found.records : *Module::chooseRecord(found, &language);
    return found.source->stringOf(record);
  }
  // A miss gives this visible text and not NIL, so callers cannot detect it with isNil.
  return String(u"Error loading string resource!");
}

StringResource::operator const String&() const {
  // NIL doubles as the "not loaded yet" mark. The error text for a missing string is not NIL, so
  // it is kept as well and a table attached later is not consulted.
  if (!text_.isNil() || module_ == nullptr) return text_;
  text_ = String::loadFromResource(id_, *module_);
  return text_;
}

ModuleEntry::ModuleEntry(Module& module, HINSTANCE instance)
    : module_(module), initialised_(module.internalInit(instance)) {}

ModuleEntry::~ModuleEntry() {
  // Only the entry whose internalInit succeeded terminates the module; a second entry for the same
  // Module holds false and leaves it running.
  if (initialised_) module_.internalTerm();
}

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// True if text is empty or consists of ".<digits>" groups only.
bool isVersionSuffix(std::u16string_view text) {
  while (!text.empty()) {
    // Each pass removes one group: ".4.8" becomes ".8", then empty, which is accepted. ".4." fails
    // because a lone dot remains, and ".4x" because "x" does not start with a dot.
    if (text.front() != u'.' || text.size() < 2 || !isDigit(text[1])) return false;
    std::size_t i = 1;
    while (i < text.size() && isDigit(text[i])) ++i;
    text.remove_prefix(i);
  }
  return true;
}

}  // namespace

std::u16string moduleNameFromPath(std::u16string_view path) {
  std::size_t slash = path.find_last_of(u"/\\");
  std::u16string_view file = slash == std::u16string_view::npos ? path : path.substr(slash + 1);

  // Tries each ".so" from the left until only version numbers follow. In "a.sound.so.1" the first
  // is followed by "und.so.1" and skipped, the second by ".1", which gives "a.sound".
  for (std::size_t so = file.find(u".so"); so != std::u16string_view::npos; so = file.find(u".so", so + 1)) {
    if (!isVersionSuffix(file.substr(so + 3))) continue;
    std::u16string_view stem = file.substr(0, so);
    // The length test keeps "lib.so" as "lib" where stripping would leave an empty name.
    if (stem.size() > 3 && stem.substr(0, 3) == u"lib") stem.remove_prefix(3);
    return std::u16string(stem);
  }

  // Reached without a shared-object suffix, so a "lib" prefix stays: "libfoo.dll" gives "libfoo".
  std::size_t dot = file.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos ? file : file.substr(0, dot));
}

// ---------------------------------------------------------------------------
// Thread-exit callbacks.

namespace {

constinit std::atomic<bool> attachBegun{false};
constinit std::atomic<CriticalSection*> callbacksLock{nullptr};

// Ordered by the functions' addresses; guarded by callbacksLock. Built in
// static storage on first use and never destroyed, since threads may end
// while the library's statics are destroyed.
using CallbackSet = std::set<void (*)()>;
CallbackSet& callbacks() {
  static NoDestructor<CallbackSet> set;
  return *set;
}

// Lets ending threads skip the lock while nothing has been registered; it is set on the first
// success and not cleared again.
constinit std::atomic<bool> anyCallback{false};

CriticalSection& createCallbacksLock() {
  CriticalSection* lock = callbacksLock.load(std::memory_order_acquire);
  if (lock != nullptr) return *lock;
  auto* created = new CriticalSection;
  // Threads may race to create the lock. The loser's failed exchange loads the winner's pointer
  // into lock, so it deletes its own object and both use the same one.
  if (callbacksLock.compare_exchange_strong(lock, created, std::memory_order_acq_rel)) return *created;
  delete created;
  return *lock;
}

void runThreadExitCallbacks() {
  if (!anyCallback.load(std::memory_order_acquire)) return;
  // Reads the pointer without creating a lock, so that a thread ending after the detach finds null
  // and runs nothing.
  CriticalSection* lock = callbacksLock.load(std::memory_order_acquire);
  if (lock == nullptr) return;
  CriticalSectionGuard guard(*lock);
  for (void (*function)() : callbacks()) function();
}

}  // namespace

void beginLibraryAttach() noexcept { attachBegun.store(true, std::memory_order_release); }

void endLibraryAttach() {
  // Created before the exit function is installed, though a registration made earlier in the load
  // may have created it already.
  createCallbacksLock();
  setThreadExitFunction(&runThreadExitCallbacks);
}

void beginLibraryDetach() noexcept {
  // The exit function is removed before the lock it relies on. The callback set is not emptied, so
  // functions stay registered across a later attach.
  setThreadExitFunction(nullptr);
  delete callbacksLock.exchange(nullptr, std::memory_order_acq_rel);
  attachBegun.store(false, std::memory_order_release);
}

int atexit_thread(void (*function)()) {
  if (!attachBegun.load(std::memory_order_acquire) || function == nullptr) return -1;
  noteThreadUsesLibrary();
  CriticalSectionGuard guard(createCallbacksLock());
  // The set refuses duplicates, so a function registered twice still runs once per thread and the
  // second call returns -1.
  if (!callbacks().insert(function).second) return -1;
  // Raised after the insertion, so a thread that sees the flag finds the function once it holds
  // the lock.
  anyCallback.store(true, std::memory_order_release);
  return 0;
}

// Release here pairs with acquire in the getter: whoever reads the pointer also sees what was
// written to the state before it was stored.
void setTheModuleState(AFX_MODULE_STATE* state) noexcept { theModuleState.store(state, std::memory_order_release); }

AFX_MODULE_STATE* getTheModuleState() noexcept { return theModuleState.load(std::memory_order_acquire); }

}  // namespace ORXBASE_NAMESPACE
