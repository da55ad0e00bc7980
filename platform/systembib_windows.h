#pragma once
// Libraries that are not among Windows' "known DLLs" (version, winhttp,
// dwmapi) are not imported: the loader would look for them in the program's
// own folder first, usually Downloads, where a planted copy could lie. They
// are loaded on first use from the system folder only.
#include <windows.h>

namespace vantiro {

// The function `name` of the system library, or nullptr when it is missing.
template <class F>
F systemFunktion(const wchar_t* bibliothek, const char* name) {
  HMODULE m = LoadLibraryExW(bibliothek, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace vantiro
