// Windows only: presses a button of another program's system dialog, as the
// user would: waits up to 20 s for a dialog with the title, then presses.
//   dialog-knopf TITEL KNOPF   (KNOPF: 1 OK, 2 Cancel)
#include <windows.h>

#include <string>

#include "tests/support/dialogfenster.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HWND dialog = vantiro::test::findeDialog(argv[1], true);
  if (!dialog) return 1;
  vantiro::test::druecke(dialog, std::stoi(argv[2]));
  return 0;
}
