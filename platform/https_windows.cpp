#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <thread>

#include "platform/https.h"
#include "platform/https_stock.h"
#include "platform/systembib_windows.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

// WinHTTP's functions, from the system folder (see systembib_windows.h); the
// one list names each field and its check.
#define WINHTTP_FUNKTIONEN(X)                                                                                       \
  X(CloseHandle) X(CrackUrl) X(Open) X(SetTimeouts) X(Connect) X(OpenRequest) X(SetOption) X(AddRequestHeaders) \
  X(SendRequest) X(ReceiveResponse) X(QueryHeaders) X(QueryDataAvailable) X(ReadData) X(GetDefaultProxyConfiguration)
struct WinHttp {
#define FELD(f) decltype(&WinHttp##f) f = systemFunktion<decltype(&WinHttp##f)>(L"winhttp.dll", "WinHttp" #f);
  WINHTTP_FUNKTIONEN(FELD)
#undef FELD
  bool da() const {
#define UND(f) &&f
    return true WINHTTP_FUNKTIONEN(UND);
#undef UND
  }
};
const WinHttp& api() {
  static const WinHttp w;
  return w;
}

// How the session finds its proxy. From Windows 8.1 on, the automatic kind
// follows the proxy the user's browser and Windows use (manual, PAC, WPAD),
// as on school and company networks. A proxy that the machine sets for
// WinHTTP itself ("netsh winhttp set proxy") is taken as it stands by the
// default kind, which is also the fallback where the automatic one is refused.
DWORD proxyArt() {
  WINHTTP_PROXY_INFO info{};
  bool maschine = false;
  if (api().GetDefaultProxyConfiguration(&info)) {
    maschine = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy && *info.lpszProxy;
    if (info.lpszProxy) GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  }
  return maschine ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
}

struct Griff {
  HINTERNET h = nullptr;
  ~Griff() {
    if (h) api().CloseHandle(h);
  }
};

enum class Ende : unsigned char { keins, zeitlimit, stockt, abgebrochen };

// Closes the request at the deadline, when it stalls and when the caller
// cancels: WinHTTP's own time-outs apply to single steps (and Wine ignores
// some), and a blocked call returns only once its handle is closed.
// `empfangen`: the body's bytes so far, counted by the reading thread.
class Waechter {
 public:
  Waechter(HINTERNET anfrage, std::chrono::steady_clock::time_point frist, const HttpsAnfrage& a,
           const std::atomic<size_t>& empfangen)
      : faden_([this, anfrage, frist, &a, &empfangen] {
          Stockung stockung(a.stockRate, a.stockDauer, std::chrono::steady_clock::now());
          bool schauen = a.abbrechen || a.stockDauer.count() > 0;
          std::unique_lock l(m_);
          while (!fertig_) {
            auto jetzt = std::chrono::steady_clock::now();
            Ende e = jetzt >= frist                             ? Ende::zeitlimit
                     : a.abbrechen && a.abbrechen()             ? Ende::abgebrochen
                     : stockung.stockt(empfangen.load(), jetzt) ? Ende::stockt
                                                                : Ende::keins;
            if (e != Ende::keins) {
              ende_ = e;
              api().CloseHandle(anfrage);
              return;
            }
            cv_.wait_until(l, schauen ? std::min(frist, jetzt + std::chrono::milliseconds(100)) : frist);
          }
        }) {}
  // Ends the watch; why it closed the request handle, if it did.
  Ende beende() {
    {
      std::lock_guard l(m_);
      fertig_ = true;
    }
    cv_.notify_one();
    faden_.join();
    return ende_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool fertig_ = false;
  Ende ende_ = Ende::keins;
  std::thread faden_;
};

std::unexpected<std::string> fehlerText(const char* schritt) {
  return std::unexpected(std::string(schritt) + ": WinHTTP error " + std::to_string(GetLastError()));
}

}  // namespace

std::expected<HttpsAntwort, std::string> httpsEinmal(const HttpsAnfrage& a) {
  if (!a.adresse.starts_with("https://")) return std::unexpected("not an https address: " + a.adresse);
  if (!api().da()) return std::unexpected(std::string("winhttp.dll could not be loaded from the system folder"));
  auto frist = std::chrono::steady_clock::now() + a.zeitlimit;
  auto rest = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(frist - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(ms, 1));
  };
  std::wstring url = zuWide(a.adresse);
  URL_COMPONENTS teile{};
  teile.dwStructSize = sizeof teile;
  teile.dwHostNameLength = teile.dwUrlPathLength = teile.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!api().CrackUrl(url.c_str(), 0, 0, &teile)) return fehlerText("WinHttpCrackUrl");
  std::wstring host(teile.lpszHostName, teile.dwHostNameLength);
  std::wstring pfad = std::wstring(teile.lpszUrlPath, teile.dwUrlPathLength) +
                      std::wstring(teile.lpszExtraInfo, teile.dwExtraInfoLength);

  // The User-Agent goes to the session as its agent: a header of the same
  // name beside it would send two.
  std::wstring agent = L"vantiro-fuer-OBS";
  std::wstring kopf;
  for (const auto& [name, w] : a.kopfzeilen) {
    if (CompareStringOrdinal(zuWide(name).c_str(), -1, L"User-Agent", -1, TRUE) == CSTR_EQUAL) {
      agent = zuWide(w);
    } else {
      kopf += zuWide(name) + L": " + zuWide(w) + L"\r\n";
    }
  }

  // The user's proxy and the system's certificate store; no cookies.
  DWORD art = proxyArt();
  Griff sitzung{api().Open(agent.c_str(), art, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!sitzung.h && art == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY)
    sitzung.h = api().Open(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  if (!sitzung.h) return fehlerText("WinHttpOpen");
  api().SetTimeouts(sitzung.h, rest(), rest(), rest(), rest());
  Griff verbindung{api().Connect(sitzung.h, host.c_str(), teile.nPort, 0)};
  if (!verbindung.h) return fehlerText("WinHttpConnect");
  std::wstring methode = zuWide(a.methode);
  Griff anfrage{api().OpenRequest(verbindung.h, methode.c_str(), pfad.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)};
  if (!anfrage.h) return fehlerText("WinHttpOpenRequest");
  DWORD wert = WINHTTP_DISABLE_COOKIES;
  api().SetOption(anfrage.h, WINHTTP_OPTION_DISABLE_FEATURE, &wert, sizeof wert);
  // Redirects are followed above, by the one rule of both builds.
  wert = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  api().SetOption(anfrage.h, WINHTTP_OPTION_REDIRECT_POLICY, &wert, sizeof wert);
  if (!kopf.empty()) api().AddRequestHeaders(anfrage.h, kopf.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD);

  std::atomic<size_t> empfangen{0};
  Waechter waechter(anfrage.h, frist, a, empfangen);
  auto ergebnis = [&]() -> std::expected<HttpsAntwort, std::string> {
  void* daten = a.mitKoerper ? const_cast<char*>(a.koerper.data()) : WINHTTP_NO_REQUEST_DATA;
  DWORD laenge = a.mitKoerper ? static_cast<DWORD>(a.koerper.size()) : 0;
  // A certificate that does not verify fails here (12175; 12157 under Wine).
  if (!api().SendRequest(anfrage.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, daten, laenge, laenge, 0))
    return fehlerText("WinHttpSendRequest");
  if (!api().ReceiveResponse(anfrage.h, nullptr)) return fehlerText("WinHttpReceiveResponse");

  HttpsAntwort antwort;
  DWORD status = 0, groesse = sizeof status;
  if (!api().QueryHeaders(anfrage.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &groesse, WINHTTP_NO_HEADER_INDEX))
    return fehlerText("WinHttpQueryHeaders");
  antwort.status = static_cast<int>(status);
  if (status >= 300 && status < 400) {
    std::wstring ort(2048, L'\0');
    DWORD ortGroesse = static_cast<DWORD>(ort.size() * sizeof(wchar_t));
    if (api().QueryHeaders(anfrage.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, ort.data(), &ortGroesse,
                           WINHTTP_NO_HEADER_INDEX)) {
      ort.resize(ortGroesse / sizeof(wchar_t));
      antwort.weiter = ausWide(ort);  // resolved against the address above, as in every build
    }
  }
  // The declared length: for the progress, and to tell a connection that
  // closes early from the end of the body.
  wchar_t laengeText[32] = {};
  DWORD laengeGroesse = sizeof laengeText;
  bool mitLaenge = api().QueryHeaders(anfrage.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, laengeText,
                                       &laengeGroesse, WINHTTP_NO_HEADER_INDEX);
  size_t angesagt = mitLaenge ? static_cast<size_t>(std::wcstoull(laengeText, nullptr, 10)) : 0;
  // The body up to the cap; a failure while reading (also the time limit)
  // leaves what was read so far.
  char puffer[16384];
  bool ende = false;
  while (antwort.koerper.size() < a.maxBytes && std::chrono::steady_clock::now() < frist) {
    int ms = rest();
    api().SetOption(anfrage.h, WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
    // Only what has arrived: a read of more would wait for it, past the limit.
    DWORD da = 0, gelesen = 0;
    if (!api().QueryDataAvailable(anfrage.h, &da)) break;
    if (da == 0) {
      ende = true;
      break;
    }
    DWORD wunsch = static_cast<DWORD>(std::min({sizeof puffer, a.maxBytes - antwort.koerper.size(), size_t{da}}));
    if (!api().ReadData(anfrage.h, puffer, wunsch, &gelesen) || gelesen == 0) break;
    antwort.koerper.append(puffer, gelesen);
    empfangen.store(antwort.koerper.size());
    if (a.fortschritt) a.fortschritt(antwort.koerper.size(), angesagt);
  }
  antwort.ganz = ende && (!mitLaenge || angesagt == antwort.koerper.size());
  return antwort;
  }();
  Ende ende = waechter.beende();
  if (ende == Ende::keins) return ergebnis;
  anfrage.h = nullptr;  // closed already
  // A body that was whole before the handle closed stays whole.
  if (ergebnis && ergebnis->ganz) return ergebnis;
  if (ende == Ende::zeitlimit) {
    if (ergebnis && ergebnis->status == 0) return std::unexpected(std::string("time limit"));
    return ergebnis;
  }
  HttpsAntwort antwort = ergebnis ? std::move(*ergebnis) : HttpsAntwort{};
  antwort.abbruch = ende == Ende::stockt ? HttpsAbbruch::stockt : HttpsAbbruch::abgebrochen;
  return antwort;
}

}  // namespace vantiro
