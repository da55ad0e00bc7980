// Stands in for the WebView2 runtime's client DLL (EmbeddedBrowserWebView.dll)
// in the Windows tests. It exports the entry point and hands out COM objects
// whose method tables are written here slot by slot, by number, apart from
// the program's own declarations: a slot the program calls that is not meant
// for it shows up as "unerwartet N".
//
// Each step is written as a line of UTF-8 to the file VANTIRO_WV2_AUFZEICHNUNG.
// VANTIRO_WV2_MODUS makes it fail on purpose: "einstieg" (the entry point
// fails), "umgebung" (the environment is reported failed), "haengt" (the
// controller never comes), "alt" (a runtime without the controller's second
// interface). "seite-weg" ends the page's process once the program
// navigates, "seite-haengt" reports it unresponsive six times in a row, as
// the runtime does every few seconds while a busy PC stalls it, "browser-weg" ends the browser process, which
// leaves the window blank, and "seite-immer-weg" ends the page's process
// four times in a row; "sitzungsende" ends the user's session on a sign
// from the test (VANTIRO_WV2_LOS). Otherwise, once the program navigates, it plays a
// user: a link to another site, a new-window request, a look at the window
// (title, client size, a smaller SetWindowPos), and a close.
// Built without an export (WV2_OHNE_EINSTIEG) it is a runtime lacking the entry point.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "platform/wtext.h"

namespace {

std::wstring umgebungsWert(const wchar_t* name) {
  wchar_t puffer[2048];
  DWORD n = GetEnvironmentVariableW(name, puffer, 2048);
  return n > 0 && n < 2048 ? std::wstring(puffer, n) : L"";
}

void schreibe(const std::string& zeile) {
  std::wstring datei = umgebungsWert(L"VANTIRO_WV2_AUFZEICHNUNG");
  if (datei.empty()) return;
  if (FILE* f = _wfopen(datei.c_str(), L"ab")) {
    std::fputs((zeile + "\n").c_str(), f);
    std::fclose(f);
  }
}

const std::wstring modus = umgebungsWert(L"VANTIRO_WV2_MODUS");

// Work for later, as the runtime answers through the caller's message loop.
std::deque<std::function<void()>> spaeter;
void CALLBACK takt(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  while (!spaeter.empty()) {
    auto f = std::move(spaeter.front());
    spaeter.pop_front();
    f();
  }
}
void danach(std::function<void()> f) {
  spaeter.push_back(std::move(f));
  SetTimer(nullptr, 0, 10, takt);
}

// A COM object: its first member points to its table of slots.
constexpr size_t slots = 64;
struct Objekt {
  void** tabelle;
};

template <size_t N>
HRESULT __stdcall unerwartet(Objekt*) {
  schreibe("unerwartet " + std::to_string(N));
  return E_NOTIMPL;
}
HRESULT __stdcall qi(Objekt* o, REFIID, void** p) {
  *p = o;
  return S_OK;
}
ULONG __stdcall zaehle(Objekt*) { return 1; }

template <size_t... I>
std::array<void*, slots> leereTabelle(std::index_sequence<I...>) {
  return {reinterpret_cast<void*>(&unerwartet<I>)...};
}
struct Tabelle {
  std::array<void*, slots> t = leereTabelle(std::make_index_sequence<slots>{});
  Tabelle() {
    t[0] = reinterpret_cast<void*>(&qi);
    t[1] = reinterpret_cast<void*>(&zaehle);
    t[2] = reinterpret_cast<void*>(&zaehle);
  }
  template <class F>
  Tabelle& slot(size_t n, F f) {
    t[n] = reinterpret_cast<void*>(f);
    return *this;
  }
};

// Calls slot 3 (Invoke) of one of the program's handlers.
template <class... A>
HRESULT rufe(void* handler, A... a) {
  auto invoke = reinterpret_cast<HRESULT(__stdcall*)(void*, A...)>((*static_cast<void***>(handler))[3]);
  return invoke(handler, a...);
}

HWND eltern = nullptr;
void* navigationsHandler = nullptr;
void* fensterHandler = nullptr;
void* prozessHandler = nullptr;

// Event arguments with an address; slot 8 (navigation: put_Cancel) or 6 (new
// window: put_Handled) records the answer.
struct Argumente : Objekt {
  std::wstring adresse;
  BOOL nutzer = TRUE;  // a click (TRUE) or a script (FALSE)
  BOOL antwort = FALSE;
};
HRESULT __stdcall gibAdresse(Argumente* a, LPWSTR* aus) {
  size_t bytes = (a->adresse.size() + 1) * sizeof(wchar_t);
  *aus = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(*aus, a->adresse.c_str(), bytes);
  return S_OK;
}
HRESULT __stdcall nimmAntwort(Argumente* a, BOOL b) {
  a->antwort = b;
  return S_OK;
}
HRESULT __stdcall gibNutzer(Argumente* a, BOOL* aus) {
  *aus = a->nutzer;
  return S_OK;
}
Tabelle navigationsArgumente = Tabelle().slot(3, &gibAdresse).slot(4, &gibNutzer).slot(8, &nimmAntwort);
Tabelle fensterArgumente = Tabelle().slot(3, &gibAdresse).slot(6, &nimmAntwort).slot(8, &gibNutzer);

// Each of the program's handlers must answer to its own interface.
void pruefeIid(void* handler, const IID& iid, const char* name) {
  void* p = nullptr;
  auto qiVon = reinterpret_cast<HRESULT(__stdcall*)(void*, REFIID, void**)>((*static_cast<void***>(handler))[0]);
  if (FAILED(qiVon(handler, iid, &p)) || p != handler) {
    schreibe(std::string("falsche-iid ") + name);
    return;
  }
  reinterpret_cast<ULONG(__stdcall*)(void*)>((*static_cast<void***>(handler))[2])(handler);
}
constexpr IID iidUmgebungFertig = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
constexpr IID iidControllerFertig = {0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
constexpr IID iidNavigation = {0x9ADBE429, 0xF36D, 0x432B, {0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3}};
constexpr IID iidNeuesFenster = {0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
constexpr IID iidProzessWeg = {0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
constexpr IID iidController2 = {0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};

// ICoreWebView2ProcessFailedEventArgs: slot 3 gives the kind.
struct ProzessArgumente : Objekt {
  int art;
};
HRESULT __stdcall gibArt(ProzessArgumente* a, int* aus) {
  *aus = a->art;
  return S_OK;
}
Tabelle prozessArgumente = Tabelle().slot(3, &gibArt);

[[maybe_unused]] Objekt webview{}, controller{}, einstellungen{}, umgebung{};

// One of the browser's processes ends (kind 0: the browser, 1: the page's
// renderer, 2: the renderer hangs).
void prozessEndet(int art) {
  ProzessArgumente a{};
  a.tabelle = prozessArgumente.t.data();
  a.art = art;
  schreibe("prozess-weg " + std::to_string(art));
  if (prozessHandler) rufe(prozessHandler, &webview, &a);
}

void spieleNutzer(const std::wstring& seite) {
  std::wstring herkunft = seite.substr(0, seite.find(L"/#"));  // http://127.0.0.1:PORT
  const std::pair<std::wstring, BOOL> ziele[] = {
      {seite, TRUE},
      {herkunft + L"/weiter", TRUE},
      {L"https://example.org/fremd", TRUE},
      {herkunft + L"@evil.example/", TRUE},
      {herkunft + L"0/", FALSE},
      {L"file:///C:/windows/win.ini", TRUE},
  };
  for (const auto& [ziel, nutzer] : ziele) {
    Argumente a{};
    a.tabelle = navigationsArgumente.t.data();
    a.adresse = ziel;
    a.nutzer = nutzer;
    if (navigationsHandler) rufe(navigationsHandler, &webview, &a);
    schreibe("navigation " + vantiro::ausWide(ziel) + " abgebrochen=" + std::to_string(a.antwort));
  }
  for (const auto& [ziel, nutzer] : {std::pair<std::wstring, BOOL>{L"https://example.org/neu", TRUE},
                                     std::pair<std::wstring, BOOL>{L"https://example.org/popup", FALSE}}) {
    Argumente n{};
    n.tabelle = fensterArgumente.t.data();
    n.adresse = ziel;
    n.nutzer = nutzer;
    if (fensterHandler) rufe(fensterHandler, &webview, &n);
    schreibe("neues-fenster " + vantiro::ausWide(n.adresse) + " erledigt=" + std::to_string(n.antwort));
  }

  wchar_t titel[256];
  int l = GetWindowTextW(eltern, titel, 256);
  schreibe("titel " + vantiro::ausWide(std::wstring(titel, l)) + " gefunden=" +
           std::to_string(FindWindowW(nullptr, std::wstring(titel, l).c_str()) == eltern));
  schreibe("sichtbar " + std::to_string(IsWindowVisible(eltern) != 0));
  RECT r{};
  GetClientRect(eltern, &r);
  schreibe("client " + std::to_string(r.right) + "x" + std::to_string(r.bottom) + " dpi " +
           std::to_string(GetDpiForWindow(eltern)));
  RECT w{}, arbeit{};
  GetWindowRect(eltern, &w);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &arbeit, 0);
  schreibe("fensterhoehe " + std::to_string(w.bottom - w.top) + " arbeitsbereich " +
           std::to_string(arbeit.bottom - arbeit.top) + " oben " + std::to_string(w.top - arbeit.top));
  SetWindowPos(eltern, nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(eltern, &r);
  schreibe("verkleinert " + std::to_string(r.right) + "x" + std::to_string(r.bottom));
  GetWindowRect(eltern, &w);
  schreibe("kleinstes-fenster " + std::to_string(w.right - w.left) + "x" + std::to_string(w.bottom - w.top) +
           " arbeitsbereich " + std::to_string(arbeit.right - arbeit.left) + "x" + std::to_string(arbeit.bottom - arbeit.top));
  schreibe("schliesse");
  PostMessageW(eltern, WM_CLOSE, 0, 0);
}

// "sitzungsende": once the file VANTIRO_WV2_LOS exists, the session ends as
// Windows ends it: the question, the reason the program gives for waiting,
// then the end itself.
void CALLBACK sitzungsende(HWND, UINT, UINT_PTR id, DWORD) {
  if (GetFileAttributesW(umgebungsWert(L"VANTIRO_WV2_LOS").c_str()) == INVALID_FILE_ATTRIBUTES) return;
  KillTimer(nullptr, id);
  LRESULT antwort = SendMessageW(eltern, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  schreibe("abfrage " + std::to_string(antwort));
  wchar_t grund[512];
  DWORD laenge = 512;
  // Looked up: Wine lacks it.
  using Abfrage = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
  auto frage = reinterpret_cast<Abfrage>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")));
  if (frage && frage(eltern, grund, &laenge))
    schreibe("sperrgrund " + vantiro::ausWide(std::wstring(grund, wcsnlen(grund, 512))));
  else
    schreibe("sperrgrund -");
  schreibe("sitzungsende");
  SendMessageW(eltern, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  schreibe("sitzung-geht-weiter");
}

// ICoreWebView2
HRESULT __stdcall gibEinstellungen(Objekt*, Objekt** aus) {
  *aus = &einstellungen;
  return S_OK;
}
HRESULT __stdcall navigiere(Objekt*, LPCWSTR adresse) {
  std::wstring seite = adresse;
  schreibe("navigiere " + vantiro::ausWide(seite));
  if (modus == L"browser-weg") {
    danach([] { prozessEndet(0); });
    return S_OK;
  }
  if (modus == L"sitzungsende") {
    SetTimer(nullptr, 0, 50, sitzungsende);
    return S_OK;
  }
  if (modus == L"seite-immer-weg") {
    danach([] {
      for (int i = 0; i < 4; ++i) prozessEndet(1);
    });
    return S_OK;
  }
  // Once: the reload navigates no further here.
  static bool einmal = true;
  // A page that does not answer is reported again and again until it does.
  if (einmal && modus == L"seite-weg") danach([] { prozessEndet(1); });
  if (einmal && modus == L"seite-haengt")
    danach([] {
      for (int i = 0; i < 6; ++i) prozessEndet(2);
    });
  einmal = false;
  danach([seite] { spieleNutzer(seite); });
  return S_OK;
}
HRESULT __stdcall beiProzessWeg(Objekt*, void* h, __int64* marke) {
  pruefeIid(h, iidProzessWeg, "prozess-weg");
  prozessHandler = h;
  *marke = 3;
  return S_OK;
}
HRESULT __stdcall ladeNeu(Objekt*) {
  schreibe("neu-geladen");
  return S_OK;
}
HRESULT __stdcall beiNavigation(Objekt*, void* h, __int64* marke) {
  pruefeIid(h, iidNavigation, "navigation");
  navigationsHandler = h;
  *marke = 1;
  return S_OK;
}
HRESULT __stdcall beiNeuemFenster(Objekt*, void* h, __int64* marke) {
  pruefeIid(h, iidNeuesFenster, "neues-fenster");
  fensterHandler = h;
  *marke = 2;
  return S_OK;
}
Tabelle webviewTabelle = Tabelle()
                             .slot(3, &gibEinstellungen)
                             .slot(5, &navigiere)
                             .slot(7, &beiNavigation)
                             .slot(25, &beiProzessWeg)
                             .slot(31, &ladeNeu)
                             .slot(44, &beiNeuemFenster);

// ICoreWebView2Settings
template <int N>
HRESULT __stdcall setze(Objekt*, BOOL an) {
  static constexpr const char* namen[] = {"statusleiste", "", "entwicklerwerkzeuge", "", "kontextmenues"};
  schreibe(std::string(namen[N - 10]) + " " + std::to_string(an));
  return S_OK;
}
Tabelle einstellungsTabelle = Tabelle().slot(10, &setze<10>).slot(12, &setze<12>).slot(14, &setze<14>);

// ICoreWebView2Controller
HRESULT __stdcall sichtbar(Objekt*, BOOL an) {
  schreibe("browser-sichtbar " + std::to_string(an));
  return S_OK;
}
HRESULT __stdcall rand(Objekt*, const RECT* r) {  // a RECT by value arrives by address on x64
  schreibe("rand " + std::to_string(r->right - r->left) + "x" + std::to_string(r->bottom - r->top));
  return S_OK;
}
HRESULT __stdcall fokus(Objekt*, int) { return S_OK; }
HRESULT __stdcall elternBewegt(Objekt*) { return S_OK; }
HRESULT __stdcall schliesse(Objekt*) {
  schreibe("controller-zu");
  return S_OK;
}
HRESULT __stdcall gibWebview(Objekt*, Objekt** aus) {
  *aus = &webview;
  return S_OK;
}
// ICoreWebView2Controller2 only where the runtime is new enough.
HRESULT __stdcall controllerQi(Objekt* o, REFIID iid, void** p) {
  if (IsEqualIID(iid, iidController2) && modus == L"alt") {
    *p = nullptr;
    return E_NOINTERFACE;
  }
  *p = o;
  return S_OK;
}
HRESULT __stdcall hintergrund(Objekt*, UINT32 farbe) {  // COREWEBVIEW2_COLOR {A, R, G, B} in one register
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", farbe & 0xFF, (farbe >> 8) & 0xFF, (farbe >> 16) & 0xFF,
                farbe >> 24);
  schreibe(std::string("hintergrund ") + text);
  return S_OK;
}
Tabelle controllerTabelle = Tabelle()
                                .slot(0, &controllerQi)
                                .slot(4, &sichtbar)
                                .slot(6, &rand)
                                .slot(12, &fokus)
                                .slot(23, &elternBewegt)
                                .slot(24, &schliesse)
                                .slot(25, &gibWebview)
                                .slot(27, &hintergrund);

// ICoreWebView2Environment
HRESULT __stdcall erzeugeController(Objekt*, HWND fenster, void* handler) {
  eltern = fenster;
  schreibe("controller");
  pruefeIid(handler, iidControllerFertig, "controller");
  if (modus == L"haengt") return S_OK;
  danach([handler] { rufe(handler, S_OK, &controller); });
  return S_OK;
}
Tabelle umgebungsTabelle = Tabelle().slot(3, &erzeugeController);

}  // namespace

#ifndef WV2_OHNE_EINSTIEG
extern "C" __declspec(dllexport) HRESULT __stdcall CreateWebViewEnvironmentWithOptionsInternal(
    bool pruefen, int art, LPCWSTR datenOrdner, IUnknown* optionen, void* handler) {
  webview.tabelle = webviewTabelle.t.data();
  controller.tabelle = controllerTabelle.t.data();
  einstellungen.tabelle = einstellungsTabelle.t.data();
  umgebung.tabelle = umgebungsTabelle.t.data();
  schreibe("umgebung ordner=" + vantiro::ausWide(datenOrdner ? datenOrdner : L"") + " art=" + std::to_string(art) +
           " pruefen=" + std::to_string(pruefen) + " optionen=" + std::to_string(optionen != nullptr));
  pruefeIid(handler, iidUmgebungFertig, "umgebung");
  if (modus == L"einstieg") return E_FAIL;
  if (modus == L"umgebung") {
    danach([handler] { rufe(handler, E_FAIL, static_cast<void*>(nullptr)); });
  } else {
    danach([handler] { rufe(handler, S_OK, &umgebung); });
  }
  return S_OK;
}
#endif
