#include <gtest/gtest.h>

#include "core/json.h"
#include "obs/installation.h"

namespace vantiro {
namespace {

struct Fall {
  std::string ein;
  std::string text;    // jsonText: "<>&" plain
  std::string string;  // the program's writer: "<>&" escaped
};

TEST(Json, StringEscapingTable) {
  const Fall faelle[] = {
      {"", R"("")", R"("")"},
      {"plain ü €", "\"plain ü €\"", "\"plain ü €\""},
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"", "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")", R"("\u2028|\u2029")"},
      {"<b>&amp;</b>", R"("<b>&amp;</b>")", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      // Invalid UTF-8: every offending byte becomes one U+FFFD escape.
      {"a\xff" "b", R"("a\ufffdb")", R"("a\ufffdb")"},
      {"x\xc3", R"("x\ufffd")", R"("x\ufffd")"},                           // cut-off sequence
      {"\xe2\x82", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},              // cut-off 3-byte form
      {"\xc0\xaf", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},              // overlong "/"
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
      {"\xef\xbf\xbd \xf0\x9f\x8e\xae", "\"\xef\xbf\xbd \xf0\x9f\x8e\xae\"", "\"\xef\xbf\xbd \xf0\x9f\x8e\xae\""},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(jsonText(f.ein), f.text) << "input: " << f.ein;
    EXPECT_EQ(jsonString(f.ein), f.string) << "input: " << f.ein;
  }
}

TEST(Json, InstallationWritesEveryKeyAndNullForNoDocks) {
  Installation i{.Art = InstallationsArt::portable, .Programm = "C:\\OBS", .Ordner = "C:\\OBS\\config\\obs-studio", .Name = "A&B"};
  EXPECT_EQ(installationJSON(i),
            R"({"art":"portable","programm":"C:\\OBS","ordner":"C:\\OBS\\config\\obs-studio","name":"A\u0026B",)"
            R"("laeuft":false,"version":"","datei":"","grund":"","vorhanden":null,"fremdDocks":0,"plugin":"","bestaetigt":null})");
  i.Vorhanden = {"feed", "chat"};
  i.FremdDocks = -3;
  i.Laeuft = true;
  std::string j = installationJSON(i);
  EXPECT_NE(j.find(R"("laeuft":true)"), std::string::npos);
  EXPECT_NE(j.find(R"("vorhanden":["feed","chat"],"fremdDocks":-3)"), std::string::npos);
  i.Bestaetigt = "nicht-geladen";
  i.BestaetigtGrund = "<aus>";
  EXPECT_TRUE(installationJSON(i).ends_with(R"("bestaetigt":{"stand":"nicht-geladen","grund":"\u003caus\u003e"}})"));
}

}  // namespace
}  // namespace vantiro
