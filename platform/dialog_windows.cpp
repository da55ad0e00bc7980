#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include "platform/com_windows.h"
#include "platform/dialog.h"
#include "platform/erhoeht_windows.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

std::optional<std::string> zeige(const std::string& beschreibung) {
  Com<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&dialog.p))))
    return std::nullopt;
  FILEOPENDIALOGOPTIONS optionen = 0;
  dialog.p->GetOptions(&optionen);
  dialog.p->SetOptions(optionen | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
  // After the options: choosing folders sets a title of its own.
  dialog.p->SetTitle(zuWide(beschreibung).c_str());
  HWND eigner = eignerFenster();
  HRESULT hr = dialog.p->Show(eigner && IsWindow(eigner) ? eigner : nullptr);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(hr)) return std::nullopt;
  Com<IShellItem> wahl;
  if (FAILED(dialog.p->GetResult(&wahl.p))) return std::nullopt;
  PWSTR pfad = nullptr;
  if (FAILED(wahl.p->GetDisplayName(SIGDN_FILESYSPATH, &pfad)) || !pfad) return std::nullopt;
  std::string ergebnis = ausWide(pfad);
  CoTaskMemFree(pfad);
  return ergebnis;
}

}  // namespace

std::optional<std::string> zeigeSystemOrdnerwahl(const std::string& beschreibung) {
  // The system's dialog in this process, on a thread of its own that is a
  // single-threaded apartment, whatever the request's thread is.
  std::optional<std::string> ergebnis;
  imEigenenApartment([&] { ergebnis = zeige(beschreibung); });
  return ergebnis;
}

}  // namespace vantiro
