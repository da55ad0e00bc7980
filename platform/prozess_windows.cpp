#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>
#include <exdisp.h>
#include <oleauto.h>  // declarations only: oleaut32 itself is loaded when needed

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cwctype>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com_windows.h"
#include "platform/erhoeht_windows.h"
#include "platform/prozess.h"
#include "platform/systembib_windows.h"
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
  return systemProgramm(programm);
}

std::atomic<HWND> eigner{nullptr};
std::atomic<bool> fensterZu{false};

// The job of the program's helpers: its handle is never closed, so the
// system ends every process in it when the program ends, however it ends.
HANDLE programmJob() {
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    if (!j) return j;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION grenzen{};
    grenzen.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &grenzen, sizeof grenzen)) {
      CloseHandle(j);
      return HANDLE(nullptr);
    }
    return j;
  }();
  return job;
}

struct Gestartet {
  PROCESS_INFORMATION pi{};
  HANDLE lesen = nullptr;
};

std::expected<Gestartet, std::string> erzeuge(const Kind& k, bool ausgabe) {
  std::wstring programm = programmPfad(k.programm);
  std::vector<std::wstring> teile{programm};
  for (const auto& a : k.argumente) teile.push_back(zuWide(a));
  std::wstring zeile = befehlszeile(teile);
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
  // A visible program (OBS above all) gets the system's error dialogs back,
  // which this process turned off for itself: an OBS that misses a DLL says
  // so instead of ending silently. A helper whose output is awaited starts
  // held, so that it is in the program's job before it runs.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | (k.versteckt ? CREATE_NO_WINDOW : CREATE_DEFAULT_ERROR_MODE) |
                (ausgabe ? CREATE_SUSPENDED : 0);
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
  auto erzeugen = [&](DWORD f) {
    return CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, ausgabe, f, env.data(),
                          ordner.empty() ? nullptr : ordner.c_str(), &si, &g.pi);
  };
  BOOL ok = erzeugen(flags | (k.nutzerProgramm ? CREATE_BREAKAWAY_FROM_JOB : 0));
  DWORD code = GetLastError();
  // A job that does not allow leaving it refuses the start: then inside it.
  if (!ok && k.nutzerProgramm && code == ERROR_ACCESS_DENIED) {
    ok = erzeugen(flags);
    code = GetLastError();
  }
  if (six.lpAttributeList) DeleteProcThreadAttributeList(six.lpAttributeList);
  if (schreiben) CloseHandle(schreiben);
  if (nul && nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!ok) {
    if (g.lesen) CloseHandle(g.lesen);
    return std::unexpected(k.programm + ": " + systemText(code));
  }
  if (ausgabe) {
    bindeAnProgramm(g.pi.hProcess);
    ResumeThread(g.pi.hThread);
  }
  CloseHandle(g.pi.hThread);
  return g;
}

// Has the desktop's shell (Explorer) start the program, as a double click
// would: it runs with the rights of the shell, which are the user's ordinary
// ones, and outside this program's job. False where there is no desktop
// shell to ask (none runs, or another shell); the shell reports no failure
// of the start itself.
bool starteUeberDesktopImThread(const std::wstring& programm, const std::wstring& parameter, const std::wstring& ordner,
                                int zeigen) {
  // oleaut32 is loaded from the system folder when needed, like the other
  // libraries the program does not import.
  static const auto neuerText = systemFunktion<decltype(&SysAllocStringLen)>(L"oleaut32.dll", "SysAllocStringLen");
  static const auto freiText = systemFunktion<decltype(&SysFreeString)>(L"oleaut32.dll", "SysFreeString");
  if (!neuerText || !freiText) return false;
  Com<IShellWindows> fenster;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              reinterpret_cast<void**>(&fenster))))
    return false;
  VARIANT ort{}, leer{};
  ort.vt = VT_I4;
  ort.lVal = CSIDL_DESKTOP;
  leer.vt = VT_EMPTY;
  long hwnd = 0;
  Com<IDispatch> desktop;
  if (fenster->FindWindowSW(&ort, &leer, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &desktop) != S_OK || !desktop.p)
    return false;
  Com<IServiceProvider> dienste;
  Com<IShellBrowser> browser;
  Com<IShellView> ansicht;
  Com<IDispatch> hintergrund;
  Com<IShellFolderViewDual> ordnerAnsicht;
  Com<IDispatch> anwendung;
  Com<IShellDispatch2> shell;
  if (FAILED(desktop->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&dienste))) ||
      FAILED(dienste->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, reinterpret_cast<void**>(&browser))) ||
      FAILED(browser->QueryActiveShellView(&ansicht)) ||
      FAILED(ansicht->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void**>(&hintergrund))) ||
      FAILED(hintergrund->QueryInterface(IID_IShellFolderViewDual, reinterpret_cast<void**>(&ordnerAnsicht))) ||
      FAILED(ordnerAnsicht->get_Application(&anwendung)) ||
      FAILED(anwendung->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(&shell))))
    return false;
  std::vector<BSTR> texte;
  auto text = [&](const std::wstring& w) {
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = neuerText(w.data(), static_cast<UINT>(w.size()));
    texte.push_back(v.bstrVal);
    return v;
  };
  BSTR datei = neuerText(programm.data(), static_cast<UINT>(programm.size()));
  texte.push_back(datei);
  VARIANT p = text(parameter), o = text(ordner), verb = text(L"open"), zeig{};
  zeig.vt = VT_I4;
  zeig.lVal = zeigen;
  HRESULT r = shell->ShellExecute(datei, p, o, verb, zeig);
  for (BSTR b : texte) freiText(b);
  return SUCCEEDED(r);
}

// On a thread of its own, with the apartment the shell's objects want,
// whatever the calling thread has set up.
bool starteUeberDesktop(const std::wstring& programm, const std::wstring& parameter, const std::wstring& ordner,
                        int zeigen) {
  bool ok = false;
  imEigenenApartment([&] { ok = starteUeberDesktopImThread(programm, parameter, ordner, zeigen); });
  return ok;
}

}  // namespace

void schuetzeProzess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The heap decommits large free blocks by itself, and the C runtime's
// compaction (_heapmin) gives nothing back that it keeps: nothing to do here.
void gibSpeicherZurueck() {}

// Elevated, this program runs at a higher integrity level than the shell
// (which runs at the user's ordinary one); with UAC off both run alike.
std::function<bool()> mehrRechteAlsDieShell = [] {
  HWND shell = GetShellWindow();
  if (!shell) return false;  // no desktop shell that could start it
  auto selbst = integritaet(GetCurrentProcess());
  if (!selbst) return false;
  DWORD nummer = 0;
  GetWindowThreadProcessId(shell, &nummer);
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, nummer);
  auto shellStufe = p ? integritaet(p) : std::nullopt;
  if (p) CloseHandle(p);
  // Where the shell's level cannot be read, its start is still what a click does.
  return !shellStufe || *selbst > *shellStufe;
};

std::expected<void, std::string> starte(const Kind& k) {
  if (k.nutzerProgramm && mehrRechteAlsDieShell()) {
    std::vector<std::wstring> argumente;
    for (const auto& a : k.argumente) argumente.push_back(zuWide(a));
    if (starteUeberDesktop(programmPfad(k.programm), befehlszeile(argumente), zuWide(k.arbeitsOrdner),
                           k.versteckt ? SW_HIDE : SW_SHOWNORMAL))
      return {};
  }
  auto g = erzeuge(k, false);
  if (!g) return std::unexpected(g.error());
  CloseHandle(g->pi.hProcess);
  return {};
}

std::expected<KindStand, std::string> starteBisBereit(const Kind& k, const std::function<bool()>& bereit,
                                                      std::chrono::milliseconds grenze, int* code) {
  auto g = erzeuge(k, false);
  if (!g) return std::unexpected(g.error());
  HANDLE p = g->pi.hProcess;
  auto bis = std::chrono::steady_clock::now() + grenze;
  KindStand stand;
  for (;;) {
    if (bereit()) {
      stand = KindStand::bereit;
      break;
    }
    if (WaitForSingleObject(p, 100) == WAIT_OBJECT_0) {
      DWORD ende = 0;
      if (code && GetExitCodeProcess(p, &ende)) *code = static_cast<int>(ende);
      stand = KindStand::beendet;
      break;
    }
    if (std::chrono::steady_clock::now() >= bis) {
      TerminateProcess(p, 1);
      WaitForSingleObject(p, 10000);  // its program file is free again once it has gone
      stand = KindStand::zeitUm;
      break;
    }
  }
  CloseHandle(p);
  return stand;
}

std::string nimmUmgebungsWert(const std::string& name) {
  std::wstring n = zuWide(name);
  DWORD laenge = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (laenge == 0) return "";
  std::wstring wert(laenge, L'\0');
  wert.resize(GetEnvironmentVariableW(n.c_str(), wert.data(), laenge));
  SetEnvironmentVariableW(n.c_str(), nullptr);
  return ausWide(wert);
}

std::expected<void, std::string> starteErhoeht(const Kind& k) {
  std::vector<std::wstring> argumente;
  for (const auto& a : k.argumente) argumente.push_back(zuWide(a));
  // OBS is the user's program: it is not tied to this one's job.
  auto h = shellErhoeht(programmPfad(k.programm), befehlszeile(argumente), zuWide(k.arbeitsOrdner), SW_SHOWNORMAL,
                        std::chrono::minutes(2), false);
  if (!h) return std::unexpected(h.error().text);
  if (*h) CloseHandle(*h);
  return {};
}

void setzeEignerFenster(void* handle) { eigner = static_cast<HWND>(handle); }

void fensterGeschlossen(bool geschlossen) { fensterZu = geschlossen; }

std::expected<int, ErhoehtFehler> laufeErhoeht(const std::string& programm, const std::vector<std::string>& argumente,
                                               std::chrono::milliseconds grenze) {
  std::vector<std::wstring> w;
  for (const auto& a : argumente) w.push_back(zuWide(a));
  auto anfang = std::chrono::steady_clock::now();
  auto h = shellErhoeht(zuWide(programm), befehlszeile(w), L"", SW_HIDE, grenze, true);
  if (!h) return std::unexpected(h.error());
  if (!*h) return std::unexpected(ErhoehtFehler{.text = "the shell gave no process"});
  bindeAnProgramm(*h);
  auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(grenze - (std::chrono::steady_clock::now() - anfang));
  DWORD r = WaitForSingleObject(*h, static_cast<DWORD>(std::max<long long>(rest.count(), 0)));
  DWORD code = 0;
  bool ok = r == WAIT_OBJECT_0 && GetExitCodeProcess(*h, &code);
  CloseHandle(*h);
  if (!ok) return std::unexpected(ErhoehtFehler{.text = programm + " did not end in time"});
  return static_cast<int>(code);
}

std::vector<std::string> programmArgumente(int, char**) {
  std::vector<std::string> aus;
  int anzahl = 0;
  LPWSTR* teile = CommandLineToArgvW(GetCommandLineW(), &anzahl);
  if (!teile) return aus;
  for (int i = 1; i < anzahl; ++i) aus.push_back(ausWide(teile[i]));
  LocalFree(teile);
  return aus;
}

HWND eignerFenster() { return eigner.load(); }

std::wstring befehlszeile(const std::vector<std::wstring>& argumente) {
  std::wstring zeile;
  for (const auto& a : argumente) haengeArgumentAn(zeile, a);
  return zeile;
}

std::wstring systemProgramm(const std::string& name) {
  std::wstring p = zuWide(name);
  wchar_t puffer[MAX_PATH];
  UINT n = GetSystemDirectoryW(puffer, MAX_PATH);
  std::wstring system(puffer, n < MAX_PATH ? n : 0);
  if (p.find(L'.') == std::wstring::npos) p += L".exe";
  return system + L"\\" + p;
}

bool bindeAnProgramm(HANDLE prozess) {
  HANDLE job = programmJob();
  return job && AssignProcessToJobObject(job, prozess);
}

std::expected<HANDLE, ErhoehtFehler> shellErhoeht(const std::wstring& programm, const std::wstring& parameter,
                                                const std::wstring& ordner, int zeigen, std::chrono::milliseconds grenze,
                                                bool helfer) {
  // The shell call returns only once the user has answered the consent
  // prompt, which may never happen: it runs on a thread of its own, and a
  // late answer still finds its state here.
  struct Stand {
    std::mutex m;
    std::condition_variable cv;
    bool fertig = false;
    bool aufgegeben = false;
    HANDLE prozess = nullptr;
    DWORD fehler = 0;
  };
  if (fensterZu) return std::unexpected(ErhoehtFehler{.text = "the program's window has closed"});
  auto st = std::make_shared<Stand>();
  HWND fenster = eigner.load();
  std::thread([st, programm, parameter, ordner, zeigen, fenster, helfer] {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = fenster && IsWindow(fenster) ? fenster : nullptr;
    info.lpVerb = L"runas";
    info.lpFile = programm.c_str();
    info.lpParameters = parameter.empty() ? nullptr : parameter.c_str();
    info.lpDirectory = ordner.empty() ? nullptr : ordner.c_str();
    info.nShow = zeigen;
    BOOL ok = ShellExecuteExW(&info);
    DWORD code = ok ? 0 : GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    std::lock_guard lock(st->m);
    if (st->aufgegeben) {
      // Nobody waits any more: a helper at least ends with the program.
      if (info.hProcess) {
        if (helfer) bindeAnProgramm(info.hProcess);
        CloseHandle(info.hProcess);
      }
      return;
    }
    st->fertig = true;
    st->prozess = ok ? info.hProcess : nullptr;
    st->fehler = code;
    st->cv.notify_all();
  }).detach();
  std::unique_lock lock(st->m);
  if (!st->cv.wait_for(lock, grenze, [&] { return st->fertig; })) {
    st->aufgegeben = true;
    return std::unexpected(ErhoehtFehler{.art = ErhoehtFehler::Art::keineAntwort, .text = "no answer to the consent prompt"});
  }
  if (st->fehler)
    return std::unexpected(ErhoehtFehler{
        .art = st->fehler == ERROR_CANCELLED ? ErhoehtFehler::Art::abgelehnt : ErhoehtFehler::Art::anderes,
        .text = systemText(st->fehler)});
  return st->prozess;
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

namespace {

BOOL WINAPI konsolenEnde(DWORD art) {
  switch (art) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      auto h = endeHandler();
      if (h.abschliessen) h.abschliessen();
      ExitProcess(0);
    }
  }
  return FALSE;
}

LRESULT CALLBACK sitzungsFenster(HWND h, UINT nachricht, WPARAM w, LPARAM l) {
  long long antwort = 0;
  if (beantworteSitzungsende(h, nachricht, w, antwort)) return static_cast<LRESULT>(antwort);
  return DefWindowProcW(h, nachricht, w, l);
}

}  // namespace

bool beantworteSitzungsende(void* fenster, unsigned nachricht, std::uintptr_t w, long long& antwort) {
  HWND h = static_cast<HWND>(fenster);
  if (nachricht == WM_QUERYENDSESSION) {
    // The session may end; work under way (OBS closed, a plugin half
    // written) is named to the user while Windows waits for us.
    auto ende = endeHandler();
    if (ende.arbeitLaeuft && ende.arbeitLaeuft()) ShutdownBlockReasonCreate(h, zuWide(ende.grund).c_str());
    antwort = TRUE;
    return true;
  }
  if (nachricht != WM_ENDSESSION) return false;
  if (w) {
    // After this returns the process may end at any moment: the work
    // finishes first, within its bound, and then the program ends.
    auto ende = endeHandler();
    if (ende.abschliessen) ende.abschliessen();
    ExitProcess(0);
  }
  ShutdownBlockReasonDestroy(h);
  antwort = 0;
  return true;
}

void fangeEndeSignale() { SetConsoleCtrlHandler(konsolenEnde, TRUE); }

void fangeSitzungsende() {
  // A top-level window that is never shown: message-only windows get no
  // session broadcasts.
  try {
    std::thread([] {
      WNDCLASSW klasse{};
      klasse.lpfnWndProc = sitzungsFenster;
      klasse.hInstance = GetModuleHandleW(nullptr);
      klasse.lpszClassName = L"VantiroSitzung";
      RegisterClassW(&klasse);
      HWND h = CreateWindowExW(0, klasse.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                               klasse.hInstance, nullptr);
      if (!h) return;
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }).detach();
  } catch (const std::system_error&) {
  }
}



long eigeneProzessNummer() { return static_cast<long>(GetCurrentProcessId()); }

std::function<bool(std::chrono::milliseconds)> wacheUeberProzess(long nummer) {
  // The handle keeps the process object, and so its number, for us.
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(nummer));
  if (!p) {
    if (GetLastError() != ERROR_INVALID_PARAMETER) return {};
    return [](std::chrono::milliseconds) { return true; };  // it has ended already
  }
  std::shared_ptr<void> griff(p, CloseHandle);
  return [griff](std::chrono::milliseconds grenze) {
    DWORD ms = static_cast<DWORD>(std::min<long long>(grenze.count(), INFINITE - 1));
    return WaitForSingleObject(griff.get(), ms) == WAIT_OBJECT_0;
  };
}

}  // namespace vantiro
