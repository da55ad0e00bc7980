#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "platform/prozess.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

// Quotes one argument so that the child's CommandLineToArgvW gives it back
// unchanged: backslashes count only before a quotation mark.
void haengeArgumentAn(std::wstring& zeile, const std::wstring& arg) {
  if (!zeile.empty()) zeile += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    zeile += arg;
    return;
  }
  zeile += L'"';
  size_t striche = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++striche;
    } else if (c == L'"') {
      zeile.append(striche * 2 + 1, L'\\');
      zeile += L'"';
      striche = 0;
    } else {
      zeile.append(striche, L'\\');
      zeile += c;
      striche = 0;
    }
  }
  zeile.append(striche * 2, L'\\');
  zeile += L'"';
}

bool gleicherName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return towupper(x) == towupper(y); });
}

// The program's environment with the added variables in place of any of the
// same name (names compare without letter case on Windows).
std::wstring umgebungsBlock(const Kind& k) {
  std::vector<std::wstring> eintraege;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
      std::wstring_view e(p);
      size_t gleich = e.find(L'=', 1);  // "=C:=C:\…" entries start with '='
      std::wstring_view name = e.substr(0, gleich);
      bool ersetzt = std::any_of(k.umgebung.begin(), k.umgebung.end(),
                                 [&](const auto& v) { return gleicherName(name, zuWide(v.first)); });
      if (!ersetzt) eintraege.emplace_back(e);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, wert] : k.umgebung) eintraege.push_back(zuWide(name) + L"=" + zuWide(wert));
  std::wstring aus;
  for (const auto& e : eintraege) aus += e + L'\0';
  aus += L'\0';
  return aus;
}

// A bare name is a tool of Windows: started from the system folder by its
// full path, never searched for in the program's own folder (often the
// user's downloads) or the current one.
std::wstring programmPfad(const std::string& programm) {
  std::wstring p = zuWide(programm);
  if (p.find_first_of(L"\\/") != std::wstring::npos) return p;
  wchar_t puffer[MAX_PATH];
  UINT n = GetSystemDirectoryW(puffer, MAX_PATH);
  std::wstring system(puffer, n < MAX_PATH ? n : 0);
  if (p == L"powershell") return system + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
  if (p.find(L'.') == std::wstring::npos) p += L".exe";
  return system + L"\\" + p;
}

struct Gestartet {
  PROCESS_INFORMATION pi{};
  HANDLE lesen = nullptr;
};

std::expected<Gestartet, std::string> erzeuge(const Kind& k, bool ausgabe) {
  std::wstring programm = programmPfad(k.programm);
  std::wstring zeile;
  haengeArgumentAn(zeile, programm);
  for (const auto& a : k.argumente) haengeArgumentAn(zeile, zuWide(a));
  std::wstring env = umgebungsBlock(k);
  std::wstring ordner = zuWide(k.arbeitsOrdner);

  STARTUPINFOEXW six{};
  STARTUPINFOW& si = six.StartupInfo;
  si.cb = sizeof si;
  if (k.versteckt) {
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  Gestartet g;
  HANDLE schreiben = nullptr, nul = nullptr;
  if (ausgabe) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&g.lesen, &schreiben, &sa, 0)) return std::unexpected(systemText(GetLastError()));
    SetHandleInformation(g.lesen, HANDLE_FLAG_INHERIT, 0);
    nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                      nullptr);
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = schreiben;
    si.hStdError = nul;
  }
  // The child inherits exactly its own two handles, never those another
  // request is creating for its child at the same moment.
  HANDLE eigene[2] = {schreiben, nul};
  DWORD anzahl = nul && nul != INVALID_HANDLE_VALUE ? 2 : 1;
  std::vector<char> attributPuffer;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | (k.versteckt ? CREATE_NO_WINDOW : 0);
  if (ausgabe) {
    SIZE_T groesse = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
    attributPuffer.resize(groesse);
    six.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributPuffer.data());
    if (!InitializeProcThreadAttributeList(six.lpAttributeList, 1, 0, &groesse) ||
        !UpdateProcThreadAttribute(six.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, eigene, anzahl * sizeof(HANDLE),
                                   nullptr, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(schreiben);
      CloseHandle(g.lesen);
      if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
      return std::unexpected(k.programm + ": " + systemText(code));
    }
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    si.cb = sizeof six;
  }
  BOOL ok = CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, ausgabe, flags, env.data(),
                           ordner.empty() ? nullptr : ordner.c_str(), &si, &g.pi);
  DWORD code = GetLastError();
  if (six.lpAttributeList) DeleteProcThreadAttributeList(six.lpAttributeList);
  if (schreiben) CloseHandle(schreiben);
  if (nul && nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!ok) {
    if (g.lesen) CloseHandle(g.lesen);
    return std::unexpected(k.programm + ": " + systemText(code));
  }
  CloseHandle(g.pi.hThread);
  return g;
}

}  // namespace

void schuetzeProzess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::expected<void, std::string> starte(const Kind& k) {
  auto g = erzeuge(k, false);
  if (!g) return std::unexpected(g.error());
  CloseHandle(g->pi.hProcess);
  return {};
}

std::expected<void, std::string> starteErhoeht(const Kind& k) {
  if (k.argumente.size() > 1) return std::unexpected(std::string("starteErhoeht: more than one argument"));
  // Paths and arguments travel in the environment only, never in the command text.
  auto r = laufe(Kind{.programm = "powershell",
                      .argumente = {"-NoProfile", "-NonInteractive", "-Command",
                                    "if ($env:TARN_ARG) { Start-Process -FilePath $env:TARN_EXE -ArgumentList "
                                    "$env:TARN_ARG -WorkingDirectory $env:TARN_DIR -Verb RunAs } else { Start-Process "
                                    "-FilePath $env:TARN_EXE -WorkingDirectory $env:TARN_DIR -Verb RunAs }"},
                      .umgebung = {{"TARN_EXE", k.programm},
                                   {"TARN_DIR", k.arbeitsOrdner},
                                   {"TARN_ARG", k.argumente.empty() ? "" : k.argumente[0]}}});
  if (!r) return std::unexpected(r.error());
  if (r->code != 0) return std::unexpected("powershell: exit code " + std::to_string(r->code));
  return {};
}

std::expected<KindErgebnis, std::string> laufe(const Kind& k) {
  auto g = erzeuge(k, true);
  if (!g) return std::unexpected(g.error());
  KindErgebnis e;
  char puffer[4096];
  DWORD n = 0;
  while (ReadFile(g->lesen, puffer, sizeof puffer, &n, nullptr) && n > 0) e.ausgabe.append(puffer, n);
  CloseHandle(g->lesen);
  WaitForSingleObject(g->pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(g->pi.hProcess, &code);
  CloseHandle(g->pi.hProcess);
  e.code = static_cast<int>(code);
  return e;
}

std::string_view programmKennung() { return "MZ"; }

}  // namespace vantiro
