#include <windows.h>
#include <shellapi.h>
#include <winternl.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/erhoeht_windows.h"
#include "platform/prozess.h"
#include "platform/prozesse.h"
#include "platform/systembib_windows.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

// Calls `f` with the id and the session of each process of that image name,
// read from the system's process list without opening any process (another
// user's process cannot be opened to ask for its session); stops when `f`
// returns false.
template <class F>
void jederProzess(std::string_view bildname, F f) {
  using Abfrage = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  static const auto abfrage = reinterpret_cast<Abfrage>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  constexpr ULONG prozessListe = 5;                        // SystemProcessInformation
  constexpr LONG zuKlein = static_cast<LONG>(0xC0000004);  // STATUS_INFO_LENGTH_MISMATCH
  if (!abfrage) return;
  std::wstring gesucht = zuWide(bildname);
  std::vector<ULONGLONG> puffer(32 * 1024);
  LONG status = zuKlein;
  for (int versuch = 0; versuch < 5 && status == zuKlein; ++versuch) {
    ULONG n = 0;
    status = abfrage(prozessListe, puffer.data(), static_cast<ULONG>(puffer.size() * sizeof(ULONGLONG)), &n);
    if (status == zuKlein) puffer.resize(std::max<size_t>(puffer.size() * 2, n / sizeof(ULONGLONG) + 4096));
  }
  if (status < 0) return;
  for (const auto* p = reinterpret_cast<const unsigned char*>(puffer.data());;) {
    const auto* e = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(p);
    if (e->ImageName.Buffer && e->ImageName.Length &&
        CompareStringOrdinal(e->ImageName.Buffer, e->ImageName.Length / sizeof(wchar_t), gesucht.c_str(), -1, TRUE) ==
            CSTR_EQUAL &&
        !f(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(e->UniqueProcessId)), static_cast<DWORD>(e->SessionId)))
      break;
    if (e->NextEntryOffset == 0) break;
    p += e->NextEntryOffset;
  }
}

std::chrono::system_clock::time_point alsZeit(FILETIME ft) {
  // 100-ns steps since 1601; 11,644,473,600 s from there to 1970.
  ULONGLONG n = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::microseconds(n / 10)) -
      std::chrono::seconds(11644473600LL));
}

std::chrono::system_clock::time_point startVon(HANDLE h) {
  FILETIME start, ende, kern, nutzer;
  if (!GetProcessTimes(h, &start, &ende, &kern, &nutzer)) return {};
  return alsZeit(start);
}

// The command line of the process; nothing when it cannot be read.
std::optional<std::wstring> befehlszeileVon(HANDLE h, DWORD pid) {
  using Abfrage = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
  static const auto abfrage = reinterpret_cast<Abfrage>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (!abfrage) return std::nullopt;
  constexpr ULONG befehlszeileInfo = 60;  // ProcessCommandLineInformation, Windows 8.1 and later
  ULONG n = 0;
  abfrage(h, befehlszeileInfo, nullptr, 0, &n);
  if (n >= sizeof(UNICODE_STRING)) {
    std::vector<ULONGLONG> puffer(n / sizeof(ULONGLONG) + 1);
    if (abfrage(h, befehlszeileInfo, puffer.data(), n, &n) >= 0) {
      const auto* text = reinterpret_cast<const UNICODE_STRING*>(puffer.data());
      return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
    }
  }
  // Windows 8.1 and later always answer; where the class is not offered
  // (Wine), only the tests' own reader gives the line.
  if (befehlszeileErsatz)
    if (auto zeile = befehlszeileErsatz(pid)) return zuWide(*zeile);
  return std::nullopt;
}

// The arguments of its command line after the program, split as the C
// runtime splits them; nothing when the line cannot be read.
std::optional<std::vector<std::string>> argumenteVon(HANDLE h, DWORD pid) {
  auto zeile = befehlszeileVon(h, pid);
  if (!zeile) return std::nullopt;
  std::vector<std::string> aus;
  if (zeile->find_first_not_of(L" \t") == std::wstring::npos) return aus;
  int anzahl = 0;
  LPWSTR* teile = CommandLineToArgvW(zeile->c_str(), &anzahl);
  if (!teile) return std::nullopt;
  for (int i = 1; i < anzahl; ++i) aus.push_back(ausWide(teile[i]));
  LocalFree(teile);
  return aus;
}

}  // namespace

std::function<std::optional<std::string>(std::uint32_t)> befehlszeileErsatz;

std::optional<DWORD> integritaet(HANDLE prozess) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(prozess, TOKEN_QUERY, &token)) return std::nullopt;
  std::optional<DWORD> stufe;
  DWORD n = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &n);
  std::vector<char> puffer(n);
  if (n && GetTokenInformation(token, TokenIntegrityLevel, puffer.data(), n, &n)) {
    auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(puffer.data());
    if (UCHAR* anzahl = GetSidSubAuthorityCount(label->Label.Sid); anzahl && *anzahl > 0)
      stufe = *GetSidSubAuthority(label->Label.Sid, *anzahl - 1u);
  }
  CloseHandle(token);
  return stufe;
}

namespace {

// An elevated OBS runs at a higher integrity level than this program: its
// windows take no messages from here. A process whose level cannot be read
// is not taken for one: it gets the ordinary close request only.
bool hoeherAlsSelbst(HANDLE prozess) {
  static const std::optional<DWORD> selbst = integritaet(GetCurrentProcess());
  auto ziel = integritaet(prozess);
  return selbst && ziel && *ziel > *selbst;
}

// The windows a click on the close button of OBS would close: its top-level
// windows that no other window owns and that are no tool windows (floating
// docks are), and of those the main window titled "OBS …" when there is one.
std::vector<HWND> hauptfenster(DWORD pid) {
  struct Suche {
    DWORD pid;
    std::vector<HWND> alle, obs;
  } s{pid, {}, {}};
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto& s = *reinterpret_cast<Suche*>(l);
        DWORD besitzer = 0;
        GetWindowThreadProcessId(h, &besitzer);
        if (besitzer != s.pid || GetWindow(h, GW_OWNER) || (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
          return TRUE;
        wchar_t titel[8] = {};
        GetWindowTextW(h, titel, 8);
        std::wstring_view t(titel);
        if (t == L"OBS" || t.starts_with(L"OBS ")) s.obs.push_back(h);
        if (IsWindowVisible(h)) s.alle.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.obs.empty() ? s.alle : s.obs;
}

}  // namespace

namespace {

// The user of a token; empty when it cannot be read.
std::vector<char> nutzerVon(HANDLE token) {
  DWORD n = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &n);
  std::vector<char> puffer(n);
  if (!n || !GetTokenInformation(token, TokenUser, puffer.data(), n, &n)) return {};
  return puffer;
}

PSID sidVon(std::vector<char>& nutzer) {
  return nutzer.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(nutzer.data())->User.Sid;
}

// The user of each process of the session, from the system's list (which
// names the user of processes this program may not open); nothing where the
// list is not offered.
// WTS_PROCESS_INFO_EXW (Windows 7 and later; not in this toolchain's headers).
struct WtsProzess {
  DWORD SessionId, ProcessId;
  LPWSTR pProcessName;
  PSID pUserSid;
  DWORD NumberOfThreads, HandleCount, PagefileUsage, PeakPagefileUsage, WorkingSetSize, PeakWorkingSetSize;
  LARGE_INTEGER UserTime, KernelTime;
};

std::vector<std::pair<DWORD, std::vector<BYTE>>> nutzerInSitzung(DWORD sitzung) {
  using Liste = BOOL(WINAPI*)(HANDLE, DWORD*, DWORD, LPWSTR*, DWORD*);
  using Frei = BOOL(WINAPI*)(int, PVOID, ULONG);
  constexpr int stufeEins = 1;  // WTSTypeProcessInfoLevel1
  static const auto liste = systemFunktion<Liste>(L"wtsapi32.dll", "WTSEnumerateProcessesExW");
  static const auto frei = systemFunktion<Frei>(L"wtsapi32.dll", "WTSFreeMemoryExW");
  std::vector<std::pair<DWORD, std::vector<BYTE>>> aus;
  if (!liste || !frei) return aus;
  DWORD stufe = stufeEins, anzahl = 0;
  LPWSTR info = nullptr;
  if (!liste(nullptr, &stufe, sitzung, &info, &anzahl) || !info) return aus;
  const auto* p = reinterpret_cast<const WtsProzess*>(info);
  for (DWORD i = 0; i < anzahl; ++i)
    if (p[i].pUserSid && IsValidSid(p[i].pUserSid)) {
      const BYTE* sid = static_cast<const BYTE*>(p[i].pUserSid);
      aus.emplace_back(p[i].ProcessId, std::vector<BYTE>(sid, sid + GetLengthSid(p[i].pUserSid)));
    }
  frei(stufeEins, info, anzahl);
  return aus;
}

// The process's own token first; the session's list (an RPC to the system's
// service) only for a process whose token this program may not read.
ProzessInfo::Konto kontoVon(HANDLE h, DWORD pid, const std::function<const std::vector<std::pair<DWORD, std::vector<BYTE>>>&()>& nutzer) {
  static std::vector<char> selbst = [] {
    HANDLE t = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &t)) return std::vector<char>();
    auto n = nutzerVon(t);
    CloseHandle(t);
    return n;
  }();
  PSID eigener = sidVon(selbst);
  if (!eigener) return ProzessInfo::Konto::unbekannt;
  if (HANDLE t = nullptr; h && OpenProcessToken(h, TOKEN_QUERY, &t)) {
    auto n = nutzerVon(t);
    CloseHandle(t);
    if (PSID sid = sidVon(n)) return EqualSid(eigener, sid) ? ProzessInfo::Konto::eigenes : ProzessInfo::Konto::fremdes;
  }
  for (const auto& [nummer, sid] : nutzer())
    if (nummer == pid)
      return EqualSid(eigener, const_cast<BYTE*>(sid.data())) ? ProzessInfo::Konto::eigenes : ProzessInfo::Konto::fremdes;
  return ProzessInfo::Konto::unbekannt;
}

}  // namespace

std::vector<ProzessInfo> prozesse(std::string_view bildname) {
  std::vector<ProzessInfo> liste;
  std::vector<std::pair<DWORD, std::vector<BYTE>>> nutzer;
  bool nutzerGelesen = false;
  static const DWORD sitzung = [] {
    DWORD s = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &s);
    return s;
  }();
  jederProzess(bildname, [&](DWORD pid, DWORD s) {
    // Another user's OBS on the same PC has its own settings and windows.
    if (s != sitzung) return true;
    ProzessInfo p;
    p.pid = pid;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // The session's list at most once per look.
    p.konto = kontoVon(h, pid, [&]() -> const std::vector<std::pair<DWORD, std::vector<BYTE>>>& {
      if (!nutzerGelesen) nutzer = nutzerInSitzung(sitzung);
      nutzerGelesen = true;
      return nutzer;
    });
    if (!h) {
      liste.push_back(std::move(p));
      return true;
    }
    std::vector<wchar_t> puffer(32768);
    DWORD n = static_cast<DWORD>(puffer.size());
    if (QueryFullProcessImageNameW(h, 0, puffer.data(), &n)) p.pfad = ausWide(std::wstring_view(puffer.data(), n));
    p.start = startVon(h);
    p.erhoeht = hoeherAlsSelbst(h);
    p.argumente = argumenteVon(h, pid);
    CloseHandle(h);
    liste.push_back(std::move(p));
    return true;
  });
  return liste;
}


std::vector<ProzessInfo> bitteSchliessen(const std::vector<ProzessInfo>& ziele) {
  std::vector<ProzessInfo> verweigert;
  for (const auto& p : ziele) {
    // Not a later process that got the same number. One that has ended
    // meanwhile cannot be opened either, but not for want of rights.
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.pid);
    if (!h) {
      if (GetLastError() == ERROR_ACCESS_DENIED) verweigert.push_back(p);
      continue;
    }
    bool derselbe = startVon(h) == p.start;
    CloseHandle(h);
    if (!derselbe) continue;
    bool abgewiesen = false;
    for (HWND f : hauptfenster(p.pid))
      if (!PostMessageW(f, WM_CLOSE, 0, 0) && GetLastError() == ERROR_ACCESS_DENIED) abgewiesen = true;
    if (abgewiesen) verweigert.push_back(p);
  }
  return verweigert;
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
