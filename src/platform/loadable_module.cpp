// Shared libraries loaded at run time, through the POSIX dynamic loader.
#include "platform/loadable_module.h"

#include <dlfcn.h>

#include "platform/exception.h"

namespace tarvik::platform {

namespace {

std::string LoaderError(const std::string& path) {
    const char* text = dlerror();
    return text ? text : path + ": cannot be loaded";
}

}  // namespace

void* LoadModuleSymbol(const std::string& path, const char* symbol) {
    // Every symbol bound now: a library that does not fit the program fails here with the name
    // of what is missing, not later in the middle of a run.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw Exception(LoaderError(path));
    dlerror();
    void* address = dlsym(handle, symbol);
    if (!address) throw Exception(LoaderError(path));
    return address;
}

void* OpenModule(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw Exception(LoaderError(path));
    return handle;
}

void* FindModuleSymbol(void* module, const char* symbol) noexcept {
    dlerror();
    return dlsym(module, symbol);
}

void CloseModule(void* module) noexcept {
    if (module) dlclose(module);
}

}  // namespace tarvik::platform
