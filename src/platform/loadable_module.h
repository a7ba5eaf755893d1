// Loading a shared library while the program runs: for parts it needs only sometimes (the window
// system's front end), so that a run without them never loads what they bring.
#pragma once

#include <string>

namespace tarvik::platform {

// Loads the shared library at `path`, binding all of its symbols at once, and answers the
// address of its exported `symbol`. Raises tarvik::Exception with the loader's text (which
// names the file) when the library cannot be loaded or lacks the symbol. The library stays
// loaded for the rest of the process: a toolkit's threads and exit handlers may still run in it
// at any point before then.
void* LoadModuleSymbol(const std::string& path, const char* symbol);

// A library loaded for as long as its handle is open, for callers that tell a library that does
// not load from one that lacks a symbol (script class libraries). Each open counts: the library
// goes when its last handle is closed.
// Raises tarvik::Exception with the loader's text when the library cannot be loaded.
void* OpenModule(const std::string& path);
// The exported symbol's address, or nullptr when the library has none of that name.
void* FindModuleSymbol(void* module, const char* symbol) noexcept;
void CloseModule(void* module) noexcept;

}  // namespace tarvik::platform
