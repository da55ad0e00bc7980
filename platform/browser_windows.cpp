#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/browser.h"
#include "platform/com_windows.h"
#include "platform/wtext.h"

namespace vantiro {

std::expected<void, std::string> oeffneMitSystem(const std::string& adresse) {
  if (!webAdresse(adresse)) return std::unexpected("not a web address: " + adresse);
  // The shell's own "open", in this process: the browser that the user chose
  // for web addresses comes up visible.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring w = zuWide(adresse);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = w.c_str();
  info.nShow = SW_SHOWNORMAL;
  BOOL ok = ShellExecuteExW(&info);
  DWORD code = ok ? 0 : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!ok) return std::unexpected(systemText(code));
  return {};
}

std::expected<void, std::string> zeigeImDateimanager(const std::string& pfad) {
  // Explorer opens the folder with the item selected, as "Show in folder" does.
  HRESULT hr = E_FAIL;
  imEigenenApartment([&] {
    PIDLIST_ABSOLUTE liste = ILCreateFromPathW(zuWide(pfad).c_str());
    hr = liste ? SHOpenFolderAndSelectItems(liste, 0, nullptr, 0) : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (liste) ILFree(liste);
  });
  if (FAILED(hr)) return std::unexpected(systemText(HRESULT_CODE(hr)));
  return {};
}

}  // namespace vantiro
