// Windows only: the program file carries its version record and manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/wtext.h"

namespace vantiro {
namespace {

// Checks the resources built into vantiro-fuer-OBS.exe, which must lie in the same folder as the
// running test program. Each test gets the path from programmDatei and reads the file as data, so
// the program itself is never started. The tests share no state and can run in any order.
std::wstring programmDatei() {
  auto selbst = eigenesProgramm();
  EXPECT_TRUE(selbst);
  return (pfad(*selbst).parent_path() / "vantiro-fuer-OBS.exe").wstring();
}

TEST(Ressourcen, GermanVersionRecord) {
  std::wstring datei = programmDatei();
  DWORD groesse = GetFileVersionInfoSizeW(datei.c_str(), nullptr);
  ASSERT_GT(groesse, 0u);
  std::vector<char> daten(groesse);
  ASSERT_TRUE(GetFileVersionInfoW(datei.c_str(), 0, groesse, daten.data()));
  auto wert = [&](const wchar_t* name) {
    wchar_t* text = nullptr;
    UINT laenge = 0;
    // The key selects one language and code page block; a value stored under a different block
    // comes back as "(fehlt)" and fails its comparison.
    std::wstring schluessel = std::wstring(L"\\StringFileInfo\\040704b0\\") + name;
    if (!VerQueryValueW(daten.data(), schluessel.c_str(), reinterpret_cast<void**>(&text), &laenge) || !text)
      return std::string("(fehlt)");
    // text points into daten, so it is not freed separately and daten must outlive every lookup.
    return ausWide(text);
  };
  EXPECT_EQ(wert(L"FileVersion"), "0.1.0");
  EXPECT_EQ(wert(L"ProductVersion"), "0.1.0");
  EXPECT_EQ(wert(L"FileDescription"), "Vantiro für OBS");
  EXPECT_EQ(wert(L"ProductName"), "Vantiro für OBS");
  EXPECT_EQ(wert(L"OriginalFilename"), "vantiro-fuer-OBS.exe");
}

TEST(Ressourcen, Manifest) {
  HMODULE m = LoadLibraryExW(programmDatei().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(m);
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_TRUE(r);
  // Resource data carries no guaranteed terminator, so the length comes from SizeofResource.
  std::string text(static_cast<const char*>(LockResource(LoadResource(m, r))), SizeofResource(m, r));
  // Each fragment is searched for separately, so their order and the markup between them do not
  // matter.
  for (const char* teil : {"level=\"asInvoker\"", ">permonitorv2,system</dpiAwareness>", ">true</dpiAware>",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "Microsoft.Windows.Common-Controls",
                           "version=\"6.0.0.0\""})
    EXPECT_NE(text.find(teil), std::string::npos) << teil;
  FreeLibrary(m);
}

TEST(Ressourcen, IconGroupWithFiveSizes) {
  HMODULE m = LoadLibraryExW(programmDatei().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(m);
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_TRUE(r);
  const auto* d = static_cast<const unsigned char*>(LockResource(LoadResource(m, r)));
  // GRPICONDIR: reserved, type, count, then 14-byte entries (width, height, …, bit count at offset 6).
  int anzahl = d[4] | (d[5] << 8);
  ASSERT_EQ(anzahl, 5);
  std::vector<int> groessen;
  for (int i = 0; i < anzahl; ++i) {
    // Skips the 6-byte header; entry 2, for example, starts at 6 + 14 * 2 = 34.
    const unsigned char* e = d + 6 + 14 * i;
    // The width is a single byte, so 256 does not fit and is stored as 0.
    groessen.push_back(e[0] == 0 ? 256 : e[0]);
    EXPECT_EQ(e[6] | (e[7] << 8), 32) << "bits of image " << i;
  }
  // Sorting makes the comparison independent of the order of images in the file.
  std::sort(groessen.begin(), groessen.end());
  EXPECT_EQ(groessen, (std::vector<int>{16, 32, 48, 64, 256}));
  FreeLibrary(m);
}

}  // namespace
}  // namespace vantiro
