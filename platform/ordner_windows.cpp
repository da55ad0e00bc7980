#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "platform/ordner.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

std::optional<std::string> bekannt(REFKNOWNFOLDERID id) {
  PWSTR p = nullptr;
  std::optional<std::string> ergebnis;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &p)) && p && *p) ergebnis = ausWide(p);
  CoTaskMemFree(p);
  return ergebnis;
}

}  // namespace

std::optional<std::string> umgebung(const std::string& name) {
  std::wstring w = zuWide(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring wert(n, L'\0');
  n = GetEnvironmentVariableW(w.c_str(), wert.data(), n);
  wert.resize(n);
  return ausWide(wert);
}

std::optional<std::string> profilOrdner() { return bekannt(FOLDERID_Profile); }
// Redirected folders and OneDrive's included.
std::optional<std::string> systemDokumente() { return bekannt(FOLDERID_Documents); }
std::vector<std::string> systemSchutzOrdner() {
  std::vector<std::string> ordner;
  for (REFKNOWNFOLDERID id : {FOLDERID_Desktop, FOLDERID_Pictures, FOLDERID_Videos, FOLDERID_Music, FOLDERID_Favorites})
    if (auto o = bekannt(id)) ordner.push_back(*o);
  return ordner;
}
std::optional<std::string> roamingOrdner() {
  if (auto v = umgebung("APPDATA")) return v;
  return bekannt(FOLDERID_RoamingAppData);
}
std::optional<std::string> cacheOrdner() { return bekannt(FOLDERID_LocalAppData); }
std::optional<std::string> konfigOrdner() { return bekannt(FOLDERID_RoamingAppData); }
// Drives the system knows, without touching any of them: an empty card
// reader or a dead network drive can take seconds to answer. Network drives
// are left out for that reason; a portable OBS there can still be picked by
// hand. Whether a root can be read is found out by the search, within its
// time budget.
std::vector<std::string> laufwerksWurzeln() {
  std::vector<std::string> wurzeln;
  DWORD maske = GetLogicalDrives();
  for (char laufwerk = 'C'; laufwerk <= 'Z'; ++laufwerk) {
    if (!(maske & (1u << (laufwerk - 'A')))) continue;
    std::wstring w{static_cast<wchar_t>(laufwerk), L':', L'\\'};
    UINT art = GetDriveTypeW(w.c_str());
    if (art == DRIVE_FIXED || art == DRIVE_REMOVABLE || art == DRIVE_CDROM || art == DRIVE_RAMDISK)
      wurzeln.push_back(ausWide(w));
  }
  return wurzeln;
}

std::optional<std::string> registrierterOrdner(std::string_view produkt) {
  std::wstring schluessel = L"SOFTWARE\\" + zuWide(produkt);
  for (DWORD sicht : {RRF_SUBKEY_WOW6464KEY, RRF_SUBKEY_WOW6432KEY}) {
    DWORD bytes = 0;
    DWORD flags = RRF_RT_REG_SZ | sicht;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, schluessel.c_str(), nullptr, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
      continue;
    std::wstring wert(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, schluessel.c_str(), nullptr, flags, nullptr, wert.data(), &bytes) != ERROR_SUCCESS)
      continue;
    wert.resize(wcsnlen(wert.c_str(), wert.size()));
    if (!wert.empty()) return ausWide(wert);
  }
  return std::nullopt;
}

std::optional<std::string> geladenesProgramm() {
  std::vector<wchar_t> puffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (n == 0) return std::nullopt;
    if (n < puffer.size()) return ausWide(std::wstring(puffer.data(), n));
    if (puffer.size() >= 32768) return std::nullopt;
    puffer.resize(puffer.size() * 2);
  }
}

}  // namespace vantiro
