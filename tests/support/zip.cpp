#include "tests/support/zip.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace vantiro::test {

std::string zipAus(const std::vector<Mitglied>& mitglieder) {
  // libzip writes nothing for an archive without members: its end record alone.
  if (mitglieder.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  zip_error_t fehler;
  zip_error_init(&fehler);
  zip_source_t* quelle = zip_source_buffer_create(nullptr, 0, 0, &fehler);
  zip_source_keep(quelle);
  zip_t* za = zip_open_from_source(quelle, ZIP_TRUNCATE, &fehler);
  EXPECT_NE(za, nullptr);
  for (const auto& m : mitglieder) {
    zip_int64_t index;
    if (m.name.ends_with('/')) {
      index = zip_dir_add(za, m.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* s = zip_source_buffer(za, m.inhalt.data(), m.inhalt.size(), 0);
      index = zip_file_add(za, m.name.c_str(), s, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(za, static_cast<zip_uint64_t>(index), m.gepackt ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    EXPECT_GE(index, 0) << m.name;
    zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, m.modus << 16);
  }
  EXPECT_EQ(zip_close(za), 0);
  zip_stat_t st;
  zip_source_stat(quelle, &st);
  std::string bytes(st.size, '\0');
  zip_source_open(quelle);
  EXPECT_EQ(zip_source_read(quelle, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
  zip_source_close(quelle);
  zip_source_free(quelle);
  zip_error_fini(&fehler);
  return bytes;
}

std::string pluginZip(const std::string& dllInhalt) {
  return zipAus({{"vantiro/", ""},
                 {"vantiro/bin/64bit/vantiro.dll", dllInhalt},
                 {"vantiro/data/locale/", ""},
                 {"vantiro/data/locale/de-DE.ini", "Titel=Aktivität\n", 0100644, true},
                 {"vantiro/data/locale/en-US.ini", "Titel=Activity\n", 0100644, true}});
}

std::string peDatei(std::uint16_t maschine) {
  std::string b(0x80, '\0');
  b.replace(0, 2, "MZ");
  b[0x3C] = 0x40;
  b.replace(0x40, 4, std::string("PE\0\0", 4));
  b[0x44] = static_cast<char>(maschine & 0xff);
  b[0x45] = static_cast<char>(maschine >> 8);
  return b;
}

void setzeU32(std::string& bytes, size_t stelle, std::uint32_t wert) {
  for (int i = 0; i < 4; ++i) bytes[stelle + i] = static_cast<char>((wert >> (8 * i)) & 0xff);
}

std::string peMitImporten(std::uint16_t maschine, const std::vector<std::string>& dlls) {
  constexpr size_t optional = 0x58, sektion = optional + 0xF0, roh = 0x200;
  constexpr std::uint32_t adresse = 0x1000;
  std::string b = peDatei(maschine);
  b.resize(roh, '\0');
  b[0x46] = 1;                               // one section
  b[0x54] = static_cast<char>(0xF0);         // the size of the optional header
  b[optional] = 0x0B, b[optional + 1] = 0x02;  // PE32+
  setzeU32(b, optional + 108, 16);           // data directories
  // The descriptors, one of zeros at their end, then the names.
  std::string daten((dlls.size() + 1) * 20, '\0');
  for (size_t k = 0; k < dlls.size(); ++k) {
    setzeU32(daten, k * 20, 1);
    setzeU32(daten, k * 20 + 12, adresse + static_cast<std::uint32_t>(daten.size()));
    daten += dlls[k] + '\0';
  }
  setzeU32(b, optional + 112 + 8, adresse);
  setzeU32(b, optional + 112 + 12, static_cast<std::uint32_t>(daten.size()));
  b.replace(sektion, 6, ".idata");
  setzeU32(b, sektion + 8, static_cast<std::uint32_t>(daten.size()));
  setzeU32(b, sektion + 12, adresse);
  setzeU32(b, sektion + 16, static_cast<std::uint32_t>(daten.size()));
  setzeU32(b, sektion + 20, roh);
  return b + daten;
}

}  // namespace vantiro::test
