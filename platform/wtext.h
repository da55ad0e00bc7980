/*
 * Each conversion calls its Win32 function twice, first without a buffer to learn the length, then
 * to fill a string of that size. systemText passes Windows' wide error sentence through ausWide,
 * so callers see only UTF-8.
 */
#pragma once
// UTF-8 ⇄ UTF-16 at the Win32 boundary; only the Windows backends include this.
#include <windows.h>

#include <string>
#include <string_view>

namespace vantiro {

inline std::wstring zuWide(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

inline std::string ausWide(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The system's sentence for an error code, without the trailing line end.
inline std::string systemText(DWORD code) {
  wchar_t* puffer = nullptr;
  // Windows allocates the buffer, hence the LocalFree below. Inserts are ignored because no
  // arguments are passed for placeholders such as %1.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&puffer), 0, nullptr);
  // Without a system sentence, code 5 becomes "error 5".
  std::wstring w = n ? std::wstring(puffer, n) : L"error " + std::to_wstring(code);
  LocalFree(puffer);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  return ausWide(w);
}

}  // namespace vantiro
