# Turns every file below QUELLE, and each "path=name" of EXTRA, into a C++
# source file ZIEL that serves them through uiDatei().
# Run as a script: cmake -DQUELLE=… -DEXTRA=… -DZIEL=… -P einbetten.cmake
file(GLOB_RECURSE dateien RELATIVE "${QUELLE}" "${QUELLE}/*")
list(SORT dateien)
set(eintraege "")
foreach(name IN LISTS dateien)
  list(APPEND eintraege "${QUELLE}/${name}=${name}")
endforeach()
string(REPLACE "," ";" EXTRA "${EXTRA}")
list(APPEND eintraege ${EXTRA})
set(arrays "")
set(tabelle "")
set(i 0)
foreach(eintrag IN LISTS eintraege)
  string(FIND "${eintrag}" "=" gleich REVERSE)
  string(SUBSTRING "${eintrag}" 0 ${gleich} quelle)
  math(EXPR gleich "${gleich} + 1")
  string(SUBSTRING "${eintrag}" ${gleich} -1 name)
  file(READ "${quelle}" hex HEX)
  string(LENGTH "${hex}" laenge)
  math(EXPR laenge "${laenge} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(4) const unsigned char d${i}[] = {${bytes}0};\n")
  string(APPEND tabelle "    {\"${name}\", {reinterpret_cast<const char*>(d${i}), ${laenge}}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${ZIEL}.neu" "// Generated from the ui folder at build time.
#include \"app/ui_dateien.h\"

namespace vantiro {
namespace {
${arrays}
const UiDatei dateien[] = {
${tabelle}};
}  // namespace

const UiDatei* uiDatei(std::string_view name) {
  for (const auto& d : dateien)
    if (d.name == name) return &d;
  return nullptr;
}

}  // namespace vantiro
")
# Rewrite only on change, so an unchanged ui folder does not rebuild.
file(COPY_FILE "${ZIEL}.neu" "${ZIEL}" ONLY_IF_DIFFERENT)
file(REMOVE "${ZIEL}.neu")
