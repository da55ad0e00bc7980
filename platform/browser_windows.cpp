#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/browser.h"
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

}  // namespace vantiro
