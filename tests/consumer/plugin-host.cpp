// Loads the consumer's plug-in, which carries resources compiled in with
// the installed orx_add_resources and a German language module written with
// orx_add_language_module, and reads its text: German when the program is
// started with -lang=DEU, else the plug-in's own English.
#include <OrxBase/OrxBase.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
  using namespace orx;
  const bool german = argc > 1 && std::strcmp(argv[1], "-lang=DEU") == 0;
  void* plugin = dlopen(CONSUMER_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::printf("plugin-host: %s\n", dlerror());
    return 1;
  }
  const Module& module = *Module::tail;
  const String text = String::loadFromResource(100, module);
  const std::u16string_view expected = german ? u"Hallo aus dem Plug-in" : u"Hello from the plug-in";
  if (module.getModuleName() != u"ConsumerPlugin" || text.view() != expected ||
      module.getResourceSymbols().lookupSymbol(String(u"IDS_PLUGIN_GREETING")) != 100) {
    std::printf("plugin-host: the plug-in's resources are not as expected: %s\n", text.stringAnsi());
    return 1;
  }
  std::printf("plugin-host: %s\n", text.stringAnsi());
  dlclose(plugin);
  return 0;
}
