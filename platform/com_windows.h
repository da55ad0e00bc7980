#pragma once
// COM for the Windows backends: an interface released at the end of its
// scope, and work on a single-threaded apartment of its own.
#include <objbase.h>

#include <thread>

namespace vantiro {

template <class T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// Runs `arbeit` on a thread of its own that is a single-threaded apartment,
// as the shell's objects and dialogs want, whatever the calling thread has
// set up; returns once it is done. Nothing runs where COM does not start.
template <class F>
void imEigenenApartment(F&& arbeit) {
  std::thread([&] {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com)) return;
    arbeit();
    CoUninitialize();
  }).join();
}

}  // namespace vantiro
