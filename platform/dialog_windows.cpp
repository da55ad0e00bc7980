#include "platform/dialog.h"
#include "platform/prozess.h"

namespace vantiro {

std::optional<std::string> zeigeSystemOrdnerwahl(const std::string& beschreibung) {
  // The description travels in TARN_TITEL only, never in the command text.
  auto r = laufe(Kind{
      .programm = "powershell",
      .argumente = {"-NoProfile", "-STA", "-NonInteractive", "-Command",
                    "[Console]::OutputEncoding=[Text.Encoding]::UTF8; Add-Type -AssemblyName System.Windows.Forms; "
                    "$d = New-Object System.Windows.Forms.FolderBrowserDialog; $d.Description = $env:TARN_TITEL; "
                    "$d.ShowNewFolderButton = $false; $f = New-Object System.Windows.Forms.Form; $f.TopMost = $true; "
                    "if ($d.ShowDialog($f) -eq 'OK') { $d.SelectedPath }"},
      .umgebung = {{"TARN_TITEL", beschreibung}}});
  if (!r || r->code != 0) return std::nullopt;
  return r->ausgabe;
}

}  // namespace vantiro
