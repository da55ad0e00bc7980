#pragma once
// Elevated requests and the job that ties helper processes to the program;
// only the Windows backends include this.
#include <windows.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/prozess.h"

namespace vantiro {

// Starts the program with elevated rights through the shell, whose consent
// prompt belongs to the program's window. The process handle (null when the
// shell gave none) once the user has consented; an error when the user
// declines or the answer does not come within `grenze`. A helper (`helfer`)
// that is started by a late answer is put into the program's job; the
// user's own programs never are.
std::expected<HANDLE, ErhoehtFehler> shellErhoeht(const std::wstring& programm, const std::wstring& parameter,
                                                const std::wstring& ordner, int zeigen, std::chrono::milliseconds grenze,
                                                bool helfer);

// The integrity level of the process (its mandatory label's RID); nothing
// when its token cannot be read (another user's process, a protected one).
std::optional<DWORD> integritaet(HANDLE prozess);

// The program's window, which owns its prompts and dialogs; null while there
// is none.
HWND eignerFenster();

// Puts a helper process into the program's job, which ends it when the
// program ends. False when the system refuses (a process with more rights).
bool bindeAnProgramm(HANDLE prozess);

// The command line of these arguments, each quoted so that the child's
// CommandLineToArgvW gives it back unchanged.
std::wstring befehlszeile(const std::vector<std::wstring>& argumente);

// The full path of a Windows tool in the system folder ("taskkill").
std::wstring systemProgramm(const std::string& name);

}  // namespace vantiro
