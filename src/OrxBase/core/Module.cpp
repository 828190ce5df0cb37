#include "OrxBase/core/Module.h"

#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/os/Utf.h"

namespace ORXBASE_NAMESPACE {

Module* Module::head = nullptr;
Module* Module::tail = nullptr;
std::uint64_t Module::count = 0;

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
  --count;
  (previous_ ? previous_->next_ : head) = next_;
  (next_ ? next_->previous_ : tail) = previous_;
  internalTerm();
}

bool Module::internalInit(HINSTANCE instance) {
  if (initialised_ || instance == nullptr) return false;
  moduleHandle_ = instance;
  // Language satellites are looked up by the localisation services; until
  // one is found the module holds its own resources.
  resourceModuleHandle_ = instance;
  const std::u16string name = moduleNameFromPath(utf16FromUtf8(modulePathFromHandle(instance)));
  name_ = String(name.c_str());
  initialised_ = true;
  return true;
}

void Module::internalTerm() noexcept {
  if (!initialised_) return;
  resourceModuleHandle_ = nullptr;
  initialised_ = false;
}

ModuleEntry::ModuleEntry(Module& module, HINSTANCE instance)
    : module_(module), initialised_(module.internalInit(instance)) {}

ModuleEntry::~ModuleEntry() {
  if (initialised_) module_.internalTerm();
}

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// True if text is empty or consists of ".<digits>" groups only.
bool isVersionSuffix(std::u16string_view text) {
  while (!text.empty()) {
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

  for (std::size_t so = file.find(u".so"); so != std::u16string_view::npos; so = file.find(u".so", so + 1)) {
    if (!isVersionSuffix(file.substr(so + 3))) continue;
    std::u16string_view stem = file.substr(0, so);
    if (stem.size() > 3 && stem.substr(0, 3) == u"lib") stem.remove_prefix(3);
    return std::u16string(stem);
  }

  std::size_t dot = file.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos ? file : file.substr(0, dot));
}

}  // namespace ORXBASE_NAMESPACE
