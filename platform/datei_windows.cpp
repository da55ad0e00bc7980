#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

std::unexpected<Fehler> systemFehler(DateiSchritt schritt, const std::string& pfad, DWORD nr) {
  Fehler f = dateiFehler(schritt, pfad, systemText(nr), nr == ERROR_ACCESS_DENIED);
  f.fehlt = nr == ERROR_FILE_NOT_FOUND || nr == ERROR_PATH_NOT_FOUND;
  constexpr DWORD kontingentVoll = 1295;  // ERROR_DISK_QUOTA_EXCEEDED
  f.voll = nr == ERROR_DISK_FULL || nr == ERROR_HANDLE_DISK_FULL || nr == kontingentVoll;
  // The cloud files API's errors (winerror.h: ERROR_CLOUD_FILE_PROVIDER_NOT_RUNNING
  // 362 … PROPERTY_BLOB_CHECKSUM_MISMATCH 366, ERROR_NOT_A_CLOUD_FILE 376 …
  // VALIDATION_FAILED 383, AUTHENTICATION_FAILED 386 … REQUEST_CANCELED 398,
  // PROVIDER_TERMINATED 404, REQUEST_TIMEOUT 426).
  f.cloud = (nr >= 362 && nr <= 366) || (nr >= 376 && nr <= 383) || (nr >= 386 && nr <= 398) || nr == 404 || nr == 426;
  return std::unexpected(std::move(f));
}

// The same for an error of std::filesystem.
Fehler fsFehler(DateiSchritt schritt, const std::string& pfad, const std::error_code& ec) {
  Fehler f = dateiFehler(schritt, pfad, ec.message(), ec == std::errc::permission_denied);
  f.fehlt = ec == std::errc::no_such_file_or_directory;
  f.voll = ec == std::errc::no_space_on_device;
  return f;
}

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

namespace {

// Opens a file on a disk for reading; a pipe or a device is refused before
// any read could block.
HANDLE oeffneZumLesen(const std::string& pfad, DWORD& nr) {
  HANDLE h = CreateFileW(zuWide(pfad).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    nr = GetLastError();
    return h;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    nr = ERROR_BAD_FILE_TYPE;
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

std::expected<std::string, Fehler> leseDatei(const std::string& pfad) {
  DWORD nr = 0;
  Handle d{oeffneZumLesen(pfad, nr)};
  if (d.h == INVALID_HANDLE_VALUE) return systemFehler(DateiSchritt::lesen, pfad, nr);
  std::string inhalt;
  if (LARGE_INTEGER g{}; GetFileSizeEx(d.h, &g) && g.QuadPart > 0) inhalt.reserve(static_cast<size_t>(g.QuadPart));
  char puffer[65536];
  DWORD n = 0;
  for (;;) {
    if (!ReadFile(d.h, puffer, sizeof puffer, &n, nullptr)) return systemFehler(DateiSchritt::lesen, pfad, GetLastError());
    if (n == 0) break;
    inhalt.append(puffer, n);
  }
  return inhalt;
}

namespace {

unsigned long long zahl(DWORD hoch, DWORD tief) { return (static_cast<unsigned long long>(hoch) << 32) | tief; }

std::chrono::system_clock::time_point zeitpunkt(const FILETIME& t) {
  // FILETIME counts 100 ns steps from 1601; the system clock from 1970.
  constexpr long long bis1970 = 116444736000000000LL;
  long long schritte = static_cast<long long>(zahl(t.dwHighDateTime, t.dwLowDateTime));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds((schritte - bis1970) * 100)));
}

}  // namespace

std::optional<DateiStempel> dateiStempel(const std::string& pfad) {
  Handle d{CreateFileW(zuWide(pfad).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basis{};
  if (d.h == INVALID_HANDLE_VALUE || GetFileType(d.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(d.h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  if (!GetFileInformationByHandleEx(d.h, FileBasicInfo, &basis, sizeof basis)) basis.ChangeTime.QuadPart = 0;
  return DateiStempel{.geraet = info.dwVolumeSerialNumber,
                      .nummer = zahl(info.nFileIndexHigh, info.nFileIndexLow),
                      .groesse = zahl(info.nFileSizeHigh, info.nFileSizeLow),
                      .geaendert = zeitpunkt(info.ftLastWriteTime),
                      .eintrag = basis.ChangeTime.QuadPart};
}

bool loescheWennAelter(const std::string& pfad, std::chrono::system_clock::time_point vor) {
  // The entry itself is opened (a link or junction is not followed, and a
  // folder does not open without backup semantics), looked at, and deleted
  // through the same handle: what goes is what was looked at. A file that
  // another program is still writing does not share deletion and stays.
  Handle d{CreateFileW(zuWide(pfad).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  BY_HANDLE_FILE_INFORMATION info{};
  if (d.h == INVALID_HANDLE_VALUE || GetFileType(d.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(d.h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      zeitpunkt(info.ftLastWriteTime) >= vor)
    return false;
  FILE_DISPOSITION_INFO weg{TRUE};
  return SetFileInformationByHandle(d.h, FileDispositionInfo, &weg, sizeof weg);
}

// The user's profile folders are private on Windows already; `privat` needs no
// extra rights there.
std::expected<void, Fehler> schreibeDatei(const std::string& pfad, std::string_view inhalt, Schreibart art) {
  std::wstring w = zuWide(pfad);
  Handle d{CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, art.neu ? CREATE_NEW : CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | (art.neu ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr)};
  if (d.h == INVALID_HANDLE_VALUE) return systemFehler(DateiSchritt::schreiben, pfad, GetLastError());
  auto scheitert = [&](DWORD nr) {
    CloseHandle(d.h);
    d.h = INVALID_HANDLE_VALUE;
    DeleteFileW(w.c_str());  // emptied or half written: worth nothing
    return systemFehler(DateiSchritt::schreiben, pfad, nr);
  };
  size_t geschrieben = 0;
  while (geschrieben < inhalt.size()) {
    DWORD stueck = static_cast<DWORD>(std::min<size_t>(inhalt.size() - geschrieben, 1u << 24));
    DWORD n = 0;
    if (!WriteFile(d.h, inhalt.data() + geschrieben, stueck, &n, nullptr) || n == 0) return scheitert(GetLastError());
    geschrieben += n;
  }
  if (art.dauerhaft && !FlushFileBuffers(d.h)) return scheitert(GetLastError());
  return {};
}

namespace {

// Runs the step until it succeeds, or fails for another reason than a file
// that someone else holds open, with pauses growing from 50 ms to 1 s, for
// at most `geduld`. The system's error number, 0 on success.
template <class Schritt>
DWORD mitGeduld(std::chrono::milliseconds geduld, Schritt schritt) {
  auto bis = std::chrono::steady_clock::now() + geduld;
  std::chrono::milliseconds pause(50);
  for (;;) {
    if (schritt()) return 0;
    DWORD nr = GetLastError();
    if (nr != ERROR_ACCESS_DENIED && nr != ERROR_SHARING_VIOLATION) return nr;
    auto jetzt = std::chrono::steady_clock::now();
    if (jetzt >= bis) return nr;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, bis - jetzt));
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
  }
}

bool bewege(const std::wstring& von, const std::wstring& nach) {
  return MoveFileExW(von.c_str(), nach.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace

std::expected<void, Fehler> ersetzeDatei(const std::string& von, const std::string& nach, std::chrono::milliseconds geduld) {
  std::wstring a = zuWide(von), b = zuWide(nach);
  // Virus scanners and indexers open fresh files for a moment.
  if (DWORD nr = mitGeduld(geduld, [&] { return bewege(a, b); })) return systemFehler(DateiSchritt::ersetzen, nach, nr);
  return {};
}

std::expected<void, Fehler> tauscheAus(const std::string& neu, const std::string& ziel, const std::string& alt,
                                       std::chrono::milliseconds geduld) {
  std::wstring n = zuWide(neu), z = zuWide(ziel), a = zuWide(alt);
  // A running program file can be renamed but not replaced. The new file is
  // waited for first (it may be moved once every other handle on it shares
  // deletion), so that nothing stands between the two renames; should the
  // second meet a held file all the same, the old file goes straight back
  // and the whole step is tried again.
  auto frei = [&] {
    HANDLE h = CreateFileW(n.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  };
  // Where the old file does not run any more (a new program puts itself in
  // place once its predecessor has ended), it keeps a second name and the
  // new file replaces it in one step: a kill at any moment leaves a program
  // at the path.
  DeleteFileW(a.c_str());
  if (CreateHardLinkW(a.c_str(), z.c_str(), nullptr)) {
    if (bewege(n, z)) return {};
    DeleteFileW(a.c_str());
  }
  auto bis = std::chrono::steady_clock::now() + geduld;
  auto rest = [&] {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(bis - std::chrono::steady_clock::now()),
                    std::chrono::milliseconds(0));
  };
  for (;;) {
    if (DWORD nr = mitGeduld(rest(), frei)) return systemFehler(DateiSchritt::ersetzen, neu, nr);
    if (DWORD nr = mitGeduld(rest(), [&] { return bewege(z, a); })) return systemFehler(DateiSchritt::ersetzen, alt, nr);
    if (bewege(n, z)) return {};
    DWORD nr = GetLastError();
    // The old file goes back at once, so that the path is never empty while
    // we wait; a held new file is then tried again within the patience.
    DWORD zurueck = mitGeduld(geduld, [&] { return bewege(a, z); });
    bool gehalten = nr == ERROR_ACCESS_DENIED || nr == ERROR_SHARING_VIOLATION;
    if (zurueck == 0 && gehalten && rest() > std::chrono::milliseconds(0)) {
      std::this_thread::sleep_for(std::min(rest(), std::chrono::milliseconds(200)));
      continue;
    }
    return systemFehler(DateiSchritt::ersetzen, ziel, nr);
  }
}

std::string kopf(const std::string& pfad, size_t anzahl) {
  if (pfad.empty()) return "";
  DWORD nr = 0;
  Handle d{oeffneZumLesen(pfad, nr)};
  if (d.h == INVALID_HANDLE_VALUE) return "";
  std::string puffer(anzahl, '\0');
  DWORD n = 0;
  if (!ReadFile(d.h, puffer.data(), static_cast<DWORD>(std::min<size_t>(anzahl, 1u << 30)), &n, nullptr)) n = 0;
  puffer.resize(n);
  return puffer;
}

std::string verweisZiel(const std::string& pfad) {
  std::wstring w = zuWide(pfad);
  DWORD attribute = GetFileAttributesW(w.c_str());
  if (attribute == INVALID_FILE_ATTRIBUTES || !(attribute & FILE_ATTRIBUTE_REPARSE_POINT)) return pfad;
  // The system follows the whole chain when it opens the file.
  Handle h{CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (h.h == INVALID_HANDLE_VALUE) return pfad;
  std::wstring ziel(32768, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h.h, ziel.data(), static_cast<DWORD>(ziel.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= ziel.size()) return pfad;
  ziel.resize(n);
  if (ziel.starts_with(L"\\\\?\\UNC\\")) return ausWide(L"\\\\" + ziel.substr(8));
  if (ziel.starts_with(L"\\\\?\\")) return ausWide(ziel.substr(4));
  return ausWide(ziel);
}

// Windows' ransomware protection, and the folder shields of antivirus
// programs, refuse writes to the guarded folders by programs they do not
// know; Windows Security lists and allows apps by their file's path.
std::string verweigertUrsache() {
  std::string programm = eigenesProgramm().value_or("vantiro-fuer-OBS.exe");
  return zweisprachig("Das ist meist der „überwachte Ordnerzugriff“ der Windows-Sicherheit oder der Ordnerschutz eines "
                      "Virenscanners; erlaube dort dieses Programm (" + programm + ") und versuche es nochmal.",
                      "This is usually the “Controlled folder access” of Windows Security or the folder protection of "
                      "an antivirus program; allow this program (" + programm + ") there and try again.");
}

std::expected<void, Fehler> erstelleOrdner(const std::string& pfad, bool) {
  std::error_code ec;
  std::filesystem::create_directories(vantiro::pfad(pfad), ec);
  if (ec) return std::unexpected(fsFehler(DateiSchritt::ordner, pfad, ec));
  if (!std::filesystem::is_directory(vantiro::pfad(pfad), ec)) return systemFehler(DateiSchritt::ordner, pfad, ERROR_DIRECTORY);
  return {};
}

Ersetzbar ersetzbar(const std::string& pfad) {
  std::wstring w = vantiro::pfad(pfad).wstring();
  DWORD merkmale = GetFileAttributesW(w.c_str());
  if (merkmale == INVALID_FILE_ATTRIBUTES) return Ersetzbar::gesperrt;
  if (merkmale & FILE_ATTRIBUTE_READONLY) return Ersetzbar::schreibgeschuetzt;
  // What the swap's rename needs: the right to delete it, shared with the
  // running program's own loader and anyone reading it.
  HANDLE h = CreateFileW(w.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Ersetzbar::gesperrt;
  CloseHandle(h);
  return Ersetzbar::ja;
}

}  // namespace vantiro
