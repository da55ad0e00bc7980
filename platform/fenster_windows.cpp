#include <windows.h>
#include <dwmapi.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>

#include "platform/browser.h"
#include "platform/fenster.h"
#include "platform/prozess.h"
#include "platform/systembib_windows.h"
#include "platform/webview2_windows.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

using namespace wv2;

// How long the runtime may take to bring up the browser before start-up
// gives up on the window and opens the default browser instead.
constexpr DWORD erzeugenFrist = 8000;

// A completion or event handler of ours: a COM object whose Invoke runs `f`.
// Its lifetime is the window's, so reference counting has nothing to do.
template <class Schnittstelle, class... A>
struct Rueckruf final : Schnittstelle {
  const IID& iid;
  std::function<HRESULT(A...)> f;
  Rueckruf(const IID& i, std::function<HRESULT(A...)> g) : iid(i), f(std::move(g)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID r, void** p) override {
    if (!p) return E_POINTER;
    if (IsEqualIID(r, iid) || IsEqualIID(r, IID_IUnknown)) {
      *p = this;
      return S_OK;
    }
    *p = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(A... a) override { return f(a...); }
};

// "a.b.c.d" of the runtime's folder name at least 86.0.616.0, the first
// version with the entry point.
bool neuGenug(std::wstring_view version) {
  unsigned long teile[4] = {};
  size_t i = 0;
  for (size_t pos = 0; i < 4 && pos <= version.size(); ++i) {
    size_t punkt = std::min(version.find(L'.', pos), version.size());
    std::wstring_view teil = version.substr(pos, punkt - pos);
    if (teil.empty() || teil.size() > 9 || teil.find_first_not_of(L"0123456789") != std::wstring_view::npos) return false;
    teile[i] = std::wcstoul(std::wstring(teil).c_str(), nullptr, 10);
    pos = punkt + 1;
  }
  static constexpr unsigned long mindestens[4] = {86, 0, 616, 0};
  return std::lexicographical_compare(mindestens, mindestens + 4, teile, teile + 4) ||
         std::equal(teile, teile + 4, mindestens);
}

// The runtime's folder of client DLLs for this process's own architecture (an
// x64 program on an ARM64 PC runs as x64 and loads the x64 client).
#if defined(__aarch64__) || defined(_M_ARM64)
constexpr const wchar_t* eigeneArchitektur = L"arm64";
#else
constexpr const wchar_t* eigeneArchitektur = L"x64";
#endif

// The client DLL of the installed Evergreen runtime: per machine, else per user.
std::wstring laufzeitDll() {
  // EdgeUpdate is a 32-bit program: its keys live in the 32-bit view.
  for (HKEY wurzel : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY schluessel = nullptr;
    if (RegOpenKeyExW(wurzel, registrierung, 0, KEY_READ | KEY_WOW64_32KEY, &schluessel) != ERROR_SUCCESS) continue;
    wchar_t wert[MAX_PATH];
    DWORD groesse = sizeof wert;
    LSTATUS gelesen = RegGetValueW(schluessel, nullptr, registrierungsWert, RRF_RT_REG_SZ, nullptr, wert, &groesse);
    RegCloseKey(schluessel);
    if (gelesen != ERROR_SUCCESS) continue;
    std::wstring ordner(wert);
    while (!ordner.empty() && (ordner.back() == L'\\' || ordner.back() == L'/')) ordner.pop_back();
    size_t trenner = ordner.find_last_of(L"\\/");
    if (ordner.empty() || !neuGenug(trenner == std::wstring::npos ? ordner : ordner.substr(trenner + 1))) continue;
    std::wstring dll = ordner + L"\\EBWebView\\" + eigeneArchitektur + L"\\EmbeddedBrowserWebView.dll";
    if (GetFileAttributesW(dll.c_str()) != INVALID_FILE_ATTRIBUTES) return dll;
  }
  return {};
}

// "http://127.0.0.1:PORT/" of an address: the one origin the window shows.
std::wstring herkunft(const std::wstring& adresse) {
  size_t schema = adresse.find(L"://");
  if (schema == std::wstring::npos) return adresse;
  size_t pfad = adresse.find_first_of(L"/?#", schema + 3);
  return adresse.substr(0, pfad == std::wstring::npos ? adresse.size() : pfad) + L"/";
}

// The window's DPI (96 where Windows is older than 10 1607, which lacks the call).
UINT fensterDpi(HWND h) {
  static const auto dpiVon = reinterpret_cast<decltype(&GetDpiForWindow)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = dpiVon ? dpiVon(h) : 0;
  return dpi ? dpi : 96;
}

std::wstring alsText(LPWSTR w) {
  std::wstring t = w ? w : L"";
  CoTaskMemFree(w);
  return t;
}

}  // namespace

struct Fenster {
  HWND hwnd = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* webview = nullptr;
  bool autoFokus = true;
  SIZE minimum{0, 0};  // client size at 96 DPI
  std::wstring erlaubt;
  bool fertig = false;      // the creation has ended, well or not
  bool browserWeg = false;  // the browser process ended: the window closed with it
  ULONGLONG neuGeladen[3] = {};  // when the page's process was last restarted, oldest first
  bool aufgegeben = false;  // start-up gave up waiting; a late controller is closed
  Rueckruf<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*> umgebungFertig;
  Rueckruf<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*> controllerFertig;
  Rueckruf<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*> navigation;
  Rueckruf<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*> neuesFenster;
  Rueckruf<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*> prozessWeg;

  Fenster();
  // Addresses other than the page's go to the default browser when the user
  // asked for them (a click, not a script), and web addresses only: a dropped
  // file or another scheme is just refused.
  void anDenBrowser(const std::wstring& adresse, BOOL vomNutzer) {
    if (vomNutzer && (adresse.starts_with(L"https://") || adresse.starts_with(L"http://")))
      (void)oeffneMitSystem(ausWide(adresse));
  }
  SIZE rahmenFuer(int breite, int hoehe) const {
    UINT dpi = fensterDpi(hwnd);
    RECT r{0, 0, MulDiv(breite, static_cast<int>(dpi), 96), MulDiv(hoehe, static_cast<int>(dpi), 96)};
    auto stil = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    auto erweitert = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    static const auto mitDpi = reinterpret_cast<decltype(&AdjustWindowRectExForDpi)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (mitDpi) {
      mitDpi(&r, stil, FALSE, erweitert, dpi);
    } else {
      AdjustWindowRectEx(&r, stil, FALSE, erweitert);
    }
    return {r.right - r.left, r.bottom - r.top};
  }
  // The window's size for a client area, at most the work area of its
  // monitor (a small screen gets a window that fits above the taskbar).
  // The minimum is held to it as well (1366 × 768 at 125 % cannot take
  // 520 × 640 at that scale with its frame).
  SIZE passend(int breite, int hoehe, RECT* bereich = nullptr) const {
    SIZE s = rahmenFuer(breite, hoehe);
    MONITORINFO m{sizeof m};
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &m)) {
      s.cx = std::min(s.cx, m.rcWork.right - m.rcWork.left);
      s.cy = std::min(s.cy, m.rcWork.bottom - m.rcWork.top);
      if (bereich) *bereich = m.rcWork;
    }
    return s;
  }
  void passeBrowserAn() {
    if (!controller) return;
    RECT r{};
    GetClientRect(hwnd, &r);
    controller->put_Bounds(r);
  }
};

Fenster::Fenster()
    : umgebungFertig(iidUmgebungFertig,
                     [this](HRESULT ergebnis, ICoreWebView2Environment* umgebung) -> HRESULT {
                       if (aufgegeben || FAILED(ergebnis) || !umgebung ||
                           FAILED(umgebung->CreateCoreWebView2Controller(hwnd, &controllerFertig)))
                         fertig = true;
                       return S_OK;
                     }),
      controllerFertig(iidControllerFertig,
                       [this](HRESULT ergebnis, ICoreWebView2Controller* c) -> HRESULT {
                         if (aufgegeben) {
                           if (SUCCEEDED(ergebnis) && c) c->Close();
                           return S_OK;
                         }
                         fertig = true;
                         if (FAILED(ergebnis) || !c) return S_OK;
                         ICoreWebView2* w = nullptr;
                         if (FAILED(c->get_CoreWebView2(&w)) || !w) {
                           c->Close();
                           return S_OK;
                         }
                         c->AddRef();
                         controller = c;
                         webview = w;
                         return S_OK;
                       }),
      navigation(iidNavigationBeginnt,
                 [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                   LPWSTR uri = nullptr;
                   std::wstring adresse = SUCCEEDED(args->get_Uri(&uri)) ? alsText(uri) : L"";
                   if (erlaubt.empty() || !adresse.starts_with(erlaubt)) {
                     args->put_Cancel(TRUE);
                     BOOL vomNutzer = FALSE;
                     anDenBrowser(adresse, SUCCEEDED(args->get_IsUserInitiated(&vomNutzer)) && vomNutzer);
                   }
                   return S_OK;
                 }),
      neuesFenster(iidNeuesFenster, [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        LPWSTR uri = nullptr;
        std::wstring adresse = SUCCEEDED(args->get_Uri(&uri)) ? alsText(uri) : L"";
        args->put_Handled(TRUE);
        BOOL vomNutzer = FALSE;
        anDenBrowser(adresse, SUCCEEDED(args->get_IsUserInitiated(&vomNutzer)) && vomNutzer);
        return S_OK;
      }),
      // A GPU driver reset or a crash ends one of the browser's processes.
      // The page's own process comes back with a reload; without the browser
      // process the window stays blank for good, so it closes and the page
      // goes on in the default browser. Other processes the browser restarts
      // by itself. A page that does not answer for a while (a busy PC: a game
      // loading, an encoder at full load) is reported again every few seconds
      // until it answers: it is waited out, as a reload would lose what the
      // page shows.
      prozessWeg(iidProzessWeg, [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        int art = -1;
        if (FAILED(args->get_ProcessFailedKind(&art))) return S_OK;
        if (art == prozessSeiteHaengt) return S_OK;
        if (art == prozessSeite) {
          // A page that fails again after three reloads within a minute is
          // given up like a lost browser.
          ULONGLONG jetzt = GetTickCount64();
          bool oft = neuGeladen[0] != 0 && jetzt - neuGeladen[0] < 60000;
          std::copy(neuGeladen + 1, neuGeladen + 3, neuGeladen);
          neuGeladen[2] = jetzt;
          if (!oft) {
            if (webview) webview->Reload();
            return S_OK;
          }
          art = prozessBrowser;
        }
        if (art == prozessBrowser && !browserWeg) {
          browserWeg = true;
          PostMessageW(hwnd, WM_CLOSE, 0, 0);
        }
        return S_OK;
      }) {}

namespace {

LRESULT CALLBACK fensterProzedur(HWND h, UINT nachricht, WPARAM w, LPARAM l) {
  auto* f = reinterpret_cast<Fenster*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  switch (nachricht) {
    case WM_NCCREATE:
      SetWindowLongPtrW(h, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
      break;
    case WM_SIZE:
      if (f) f->passeBrowserAn();
      return 0;
    case WM_MOVE:
      if (f && f->controller) f->controller->NotifyParentWindowPositionChanged();
      break;
    case WM_ACTIVATE:
      if (f && f->controller && f->autoFokus && LOWORD(w) != WA_INACTIVE) f->controller->MoveFocus(0);
      break;
    case WM_GETMINMAXINFO:
      if (f && f->minimum.cx > 0) {
        SIZE s = f->passend(f->minimum.cx, f->minimum.cy);
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        info->ptMinTrackSize = {s.cx, s.cy};
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(l);
      SetWindowPos(h, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      if (f && !f->aufgegeben) PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION: {
      long long antwort = 0;
      (void)beantworteSitzungsende(h, nachricht, w, antwort);
      return static_cast<LRESULT>(antwort);
    }
  }
  return DefWindowProcW(h, nachricht, w, l);
}

const wchar_t fensterKlasse[] = L"VantiroFenster";

}  // namespace

Fenster* fensterErzeugen(const FensterOptionen& o) {
  std::wstring dll = laufzeitDll();
  if (dll.empty()) return nullptr;
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return nullptr;
  // Its own dependencies lie beside it. The runtime stays loaded for the
  // rest of the process, as its objects may outlive any window.
  HMODULE bib = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!bib) return nullptr;
  auto erzeuge = reinterpret_cast<UmgebungErzeugen>(reinterpret_cast<void*>(GetProcAddress(bib, einstiegName)));
  if (!erzeuge) return nullptr;

  HINSTANCE instanz = GetModuleHandleW(nullptr);
  static const bool angemeldet = [instanz, icon = o.icon] {
    WNDCLASSEXW k{};
    k.cbSize = sizeof k;
    k.lpfnWndProc = fensterProzedur;
    k.hInstance = instanz;
    k.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    k.hbrBackground = CreateSolidBrush(RGB(12, 9, 22));
    k.hIcon = static_cast<HICON>(LoadImageW(instanz, MAKEINTRESOURCEW(icon), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                            GetSystemMetrics(SM_CYICON), 0));
    k.hIconSm = static_cast<HICON>(LoadImageW(instanz, MAKEINTRESOURCEW(icon), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    k.lpszClassName = fensterKlasse;
    return RegisterClassExW(&k) != 0;
  }();
  if (!angemeldet) return nullptr;

  auto* f = new Fenster;
  f->autoFokus = o.autoFokus;
  f->hwnd = CreateWindowExW(0, fensterKlasse, zuWide(o.titel).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instanz, f);
  if (!f->hwnd) {
    delete f;
    return nullptr;
  }
  if (o.breite > 0 && o.hoehe > 0) {
    RECT bereich{0, 0, 0, 0};
    SIZE s = f->passend(o.breite, o.hoehe, &bereich);
    int x = o.zentriert ? bereich.left + (bereich.right - bereich.left - s.cx) / 2 : CW_USEDEFAULT;
    int y = o.zentriert ? bereich.top + (bereich.bottom - bereich.top - s.cy) / 2 : CW_USEDEFAULT;
    SetWindowPos(f->hwnd, nullptr, std::max(x, static_cast<int>(bereich.left)), std::max(y, static_cast<int>(bereich.top)),
                 s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE | (o.zentriert ? 0 : SWP_NOMOVE));
  }

  // The runtime answers through the message loop: wait for it here, for a
  // bounded time, with the window still hidden.
  std::wstring daten = zuWide(o.datenOrdner);
  if (FAILED(erzeuge(true, 0, daten.empty() ? nullptr : daten.c_str(), nullptr, &f->umgebungFertig))) f->fertig = true;
  ULONGLONG bis = GetTickCount64() + erzeugenFrist;
  while (!f->fertig) {
    ULONGLONG jetzt = GetTickCount64();
    if (jetzt >= bis) break;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(bis - jetzt), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG m;
    while (!f->fertig && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        f->fertig = true;  // the window went away while the browser came up
        break;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  if (!f->controller || !IsWindow(f->hwnd)) {
    if (f->controller) f->controller->Close();
    // A handler may still be called later: the record stays, marked.
    f->aufgegeben = true;
    if (IsWindow(f->hwnd)) DestroyWindow(f->hwnd);
    return nullptr;
  }

  ICoreWebView2Settings* einstellungen = nullptr;
  if (SUCCEEDED(f->webview->get_Settings(&einstellungen)) && einstellungen) {
    einstellungen->put_AreDevToolsEnabled(o.debug);
    einstellungen->put_AreDefaultContextMenusEnabled(o.debug);
    einstellungen->put_IsStatusBarEnabled(FALSE);
    einstellungen->Release();
  }
  EventRegistrationToken marke{};
  f->webview->add_NavigationStarting(&f->navigation, &marke);
  f->webview->add_NewWindowRequested(&f->neuesFenster, &marke);
  f->webview->add_ProcessFailed(&f->prozessWeg, &marke);
  // The page's own background until its first paint, not a white flash,
  // where the runtime is new enough to take one.
  ICoreWebView2Controller2* controller2 = nullptr;
  if (SUCCEEDED(f->controller->QueryInterface(iidController2, reinterpret_cast<void**>(&controller2))) && controller2) {
    controller2->put_DefaultBackgroundColor(Farbe{255, static_cast<BYTE>(o.hintergrund >> 16),
                                                  static_cast<BYTE>(o.hintergrund >> 8), static_cast<BYTE>(o.hintergrund)});
    controller2->Release();
  }
  f->passeBrowserAn();
  f->controller->put_IsVisible(TRUE);
  ShowWindow(f->hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(f->hwnd);
  if (f->autoFokus) f->controller->MoveFocus(0);
  return f;
}

void* fensterHandle(Fenster* f) { return f ? f->hwnd : nullptr; }

void fensterGroesse(Fenster* f, int breite, int hoehe, GroessenHinweis h) {
  if (!f) return;
  if (h == GroessenHinweis::minimum) {
    f->minimum = {breite, hoehe};
    // A window already below the minimum grows to it.
    RECT r{};
    GetWindowRect(f->hwnd, &r);
    SIZE mindestens = f->passend(breite, hoehe);
    if (r.right - r.left < mindestens.cx || r.bottom - r.top < mindestens.cy)
      SetWindowPos(f->hwnd, nullptr, 0, 0, std::max(r.right - r.left, mindestens.cx),
                   std::max(r.bottom - r.top, mindestens.cy), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  SIZE s = f->passend(breite, hoehe);
  SetWindowPos(f->hwnd, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void fensterNavigiere(Fenster* f, const std::string& adresse) {
  if (!f) return;
  std::wstring w = zuWide(adresse);
  f->erlaubt = herkunft(w);
  f->webview->Navigate(w.c_str());
}

FensterEnde fensterSchleife(Fenster* f) {
  if (!f) return FensterEnde::geschlossen;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return f->browserWeg ? FensterEnde::browserWeg : FensterEnde::geschlossen;
}

void fensterZerstoere(Fenster* f) {
  if (!f) return;
  if (f->controller) {
    f->controller->Close();
    if (f->webview) f->webview->Release();
    f->controller->Release();
  }
  f->aufgegeben = true;  // no quit message from this destruction
  if (IsWindow(f->hwnd)) DestroyWindow(f->hwnd);
  // The record stays: the runtime may still hold its handlers, and the
  // process ends right after.
}

void faerbeTitelleiste(void* handle, const TitelFarben& f) {
  if (!handle) return;
  auto colorref = [](std::uint32_t rgb) -> DWORD {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  };
  // 20 is DWMWA_USE_IMMERSIVE_DARK_MODE, 19 the same switch on Windows 10
  // builds before 20H1; 35, 36 and 34 the caption, text and border colours.
  // Versions that do not know an attribute reject it: every result is ignored.
  const std::pair<DWORD, DWORD> attribute[] = {
      {20, f.dunkel ? 1u : 0u}, {19, f.dunkel ? 1u : 0u}, {35, colorref(f.leiste)}, {36, colorref(f.schrift)},
      {34, colorref(f.rand)},
  };
  static const auto setze = systemFunktion<decltype(&DwmSetWindowAttribute)>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (!setze) return;
  for (const auto& [attribut, wert] : attribute) {
    DWORD w = wert;
    (void)setze(static_cast<HWND>(handle), attribut, &w, sizeof w);
  }
}

}  // namespace vantiro
