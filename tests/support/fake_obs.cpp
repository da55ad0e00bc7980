// Stands in for OBS Studio's obs64.exe: records its working folder and
// arguments in "aufruf.txt" beside itself, then runs until it is asked to
// close (its main window's close message on Windows, SIGINT elsewhere), as
// OBS does; SIGTERM ends it at once, as it ends OBS on Linux.
// A file "verhalten.txt" beside it makes it stubborn: "N MS" ignores the
// first N close requests (an OBS with a question open) and ends MS
// milliseconds after the one it heeds (an OBS saving its scenes).
// It ends by itself after 60 s so that no test leaves it behind. On Windows
// it also shows a projector, a second top-level window, which writes
// "projektor-zu.txt" beside the program when a close request reaches it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ordner.h"
#include "platform/pfad.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/wtext.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

void aufzeichnen(const std::string& ordner, const std::string& argumente) {
  auto selbst = vantiro::eigenesProgramm();
  if (!selbst) return;
  auto ziel = vantiro::pfad(*selbst).parent_path();
  // Two instances from one folder each write their own temporary file.
  auto tmp = ziel / ("aufruf." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".tmp");
  std::ofstream(tmp, std::ios::binary) << ordner << "\n" << argumente << "\n";
  std::error_code ec;
  std::filesystem::rename(tmp, ziel / "aufruf.txt", ec);
}

struct Verhalten {
  int ueberhoeren = 0;
  int spaeterMs = 0;
};

Verhalten verhalten() {
  Verhalten v;
  auto selbst = vantiro::eigenesProgramm();
  if (selbst) std::ifstream(vantiro::pfad(*selbst).parent_path() / "verhalten.txt") >> v.ueberhoeren >> v.spaeterMs;
  return v;
}

}  // namespace

#ifdef _WIN32
Verhalten wie;
HWND projektor = nullptr;

LRESULT CALLBACK fensterProzedur(HWND h, UINT nachricht, WPARAM w, LPARAM l) {
  // A projector is a top-level window of its own: a close request that
  // reaches it (OBS would save it as closed) is written beside the program.
  if (h == projektor && nachricht == WM_CLOSE) {
    if (auto selbst = vantiro::eigenesProgramm())
      std::ofstream(vantiro::pfad(*selbst).parent_path() / "projektor-zu.txt", std::ios::binary) << "zu\n";
    return 0;
  }
  if (h == projektor) return DefWindowProcW(h, nachricht, w, l);
  if (nachricht == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  if (nachricht == WM_CLOSE) {
    if (wie.ueberhoeren > 0) {
      --wie.ueberhoeren;
    } else if (wie.spaeterMs > 0) {
      SetTimer(h, 1, wie.spaeterMs, nullptr);
    } else {
      DestroyWindow(h);
    }
    return 0;
  }
  return DefWindowProcW(h, nachricht, w, l);
}

int WINAPI wWinMain(HINSTANCE instanz, HINSTANCE, PWSTR, int) {
  wie = verhalten();
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::string argumente;
  for (int i = 1; i < n; ++i) argumente += (i > 1 ? " " : "") + vantiro::ausWide(argv[i]);
  wchar_t ordner[MAX_PATH];
  DWORD l = GetCurrentDirectoryW(MAX_PATH, ordner);

  WNDCLASSW klasse{};
  klasse.lpfnWndProc = fensterProzedur;
  klasse.hInstance = instanz;
  klasse.lpszClassName = L"FakeOBS";
  RegisterClassW(&klasse);
  HWND fenster = CreateWindowW(L"FakeOBS", L"OBS", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, instanz, nullptr);
  projektor = CreateWindowW(L"FakeOBS", L"Fenster-Projektor (Vorschau)", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                            nullptr, nullptr, instanz, nullptr);
  SetTimer(fenster, 1, 60000, nullptr);
  // Recorded once the window exists: a close request (which reaches
  // windows only) can find it from then on.
  aufzeichnen(vantiro::ausWide(std::wstring(ordner, l)), argumente);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER) DestroyWindow(fenster);
    DispatchMessageW(&m);
  }
  return 0;
}
#else
int main(int argc, char** argv) {
  std::string argumente;
  for (int i = 1; i < argc; ++i) argumente += (i > 1 ? " " : "") + std::string(argv[i]);
  aufzeichnen(std::filesystem::current_path().string(), argumente);
  sigset_t signale;
  sigemptyset(&signale);
  sigaddset(&signale, SIGINT);
  sigaddset(&signale, SIGALRM);
  sigprocmask(SIG_BLOCK, &signale, nullptr);
  alarm(60);
  Verhalten wie = verhalten();
  int signal = 0;
  while (sigwait(&signale, &signal) == 0 && signal == SIGINT && wie.ueberhoeren > 0) --wie.ueberhoeren;
  if (signal == SIGINT && wie.spaeterMs > 0) usleep(wie.spaeterMs * 1000);
  return 0;
}
#endif
