#pragma once
// Windows only: puts a stand-in in place of a tool of the system folder (in
// the test's Wine prefix) for the scope, and tells Wine to start the file
// there instead of its built-in tool.
#include <windows.h>

#include <filesystem>
#include <string>

namespace vantiro::test {

class SystemWerkzeug {
 public:
  // `name` such as L"mshta.exe"; `ersatz` the stand-in's program file.
  SystemWerkzeug(const std::wstring& name, const std::filesystem::path& ersatz) : name_(name) {
    wchar_t puffer[MAX_PATH];
    UINT n = GetSystemDirectoryW(puffer, MAX_PATH);
    werkzeug_ = std::filesystem::path(std::wstring(puffer, n < MAX_PATH ? n : 0)) / name;
    beiseite_ = werkzeug_;
    beiseite_ += L".beiseite";
    std::error_code f;
    if (std::filesystem::exists(werkzeug_, f)) std::filesystem::rename(werkzeug_, beiseite_, f);
    std::filesystem::copy_file(ersatz, werkzeug_, f);
    bereit_ = !f;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", name.c_str(), REG_SZ, L"native", 14);
  }
  ~SystemWerkzeug() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", name_.c_str());
    std::error_code f;
    std::filesystem::remove(werkzeug_, f);
    if (std::filesystem::exists(beiseite_, f)) std::filesystem::rename(beiseite_, werkzeug_, f);
  }
  SystemWerkzeug(const SystemWerkzeug&) = delete;
  bool bereit() const { return bereit_; }

 private:
  std::wstring name_;
  std::filesystem::path werkzeug_, beiseite_;
  bool bereit_ = false;
};

}  // namespace vantiro::test
