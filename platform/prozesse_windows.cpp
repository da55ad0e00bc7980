#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "platform/prozess.h"
#include "platform/prozesse.h"
#include "platform/systembib_windows.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

// Calls `f` with each process of that image name; stops when it returns false.
template <class F>
void jederProzess(std::string_view bildname, F f) {
  std::wstring gesucht = zuWide(bildname);
  HANDLE schnappschuss = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (schnappschuss == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(schnappschuss, &e); ok; ok = Process32NextW(schnappschuss, &e)) {
    if (CompareStringOrdinal(e.szExeFile, -1, gesucht.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
    if (!f(e.th32ProcessID)) break;
  }
  CloseHandle(schnappschuss);
}

}  // namespace

std::vector<std::string> prozessPfade(std::string_view bildname) {
  std::vector<std::string> pfade;
  jederProzess(bildname, [&](DWORD pid) {
    if (HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      wchar_t puffer[32768];
      DWORD n = 32768;
      if (QueryFullProcessImageNameW(h, 0, puffer, &n)) pfade.push_back(ausWide(std::wstring(puffer, n)));
      CloseHandle(h);
    }
    return true;
  });
  return pfade;
}

bool prozessLaeuft(std::string_view bildname) {
  bool gefunden = false;
  jederProzess(bildname, [&](DWORD) {
    gefunden = true;
    return false;
  });
  return gefunden;
}

void bitteSchliessen(std::string_view bildname) {
  (void)laufe(Kind{.programm = "taskkill", .argumente = {"/IM", std::string(bildname)}});
}

bool bitteSchliessenErhoeht(std::string_view bildname) {
  // The image name is fixed text of ours, never outside input.
  auto r = laufe(Kind{.programm = "powershell",
                      .argumente = {"-NoProfile", "-NonInteractive", "-Command",
                                    "Start-Process taskkill -ArgumentList '/IM','" + std::string(bildname) +
                                        "' -Verb RunAs -WindowStyle Hidden -Wait"}});
  return r && r->code == 0;
}

std::string produktVersion(const std::string& exe) {
  static const auto groesseVon = systemFunktion<decltype(&GetFileVersionInfoSizeW)>(L"version.dll", "GetFileVersionInfoSizeW");
  static const auto infoVon = systemFunktion<decltype(&GetFileVersionInfoW)>(L"version.dll", "GetFileVersionInfoW");
  static const auto wert = systemFunktion<decltype(&VerQueryValueW)>(L"version.dll", "VerQueryValueW");
  if (!groesseVon || !infoVon || !wert) return "";
  std::wstring datei = zuWide(exe);
  DWORD groesse = groesseVon(datei.c_str(), nullptr);
  if (groesse == 0) return "";
  std::vector<char> daten(groesse);
  if (!infoVon(datei.c_str(), 0, groesse, daten.data())) return "";
  // The product version text of the first language the file lists.
  struct Sprache {
    WORD sprache, codepage;
  }* sprachen = nullptr;
  UINT laenge = 0;
  if (wert(daten.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&sprachen), &laenge) &&
      laenge >= sizeof(Sprache)) {
    wchar_t schluessel[64];
    swprintf(schluessel, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", sprachen[0].sprache, sprachen[0].codepage);
    wchar_t* text = nullptr;
    UINT n = 0;
    if (wert(daten.data(), schluessel, reinterpret_cast<void**>(&text), &n) && text && n > 0) {
      std::wstring w(text);
      while (!w.empty() && iswspace(w.back())) w.pop_back();
      while (!w.empty() && iswspace(w.front())) w.erase(w.begin());
      return ausWide(w);
    }
  }
  return "";
}

}  // namespace vantiro
