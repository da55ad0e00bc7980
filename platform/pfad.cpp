#include "platform/pfad.h"

#include <vector>

namespace vantiro {

std::filesystem::path pfad(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8(const std::filesystem::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace vantiro

namespace vantiro {

namespace {

// Length of a Windows volume name ("C:" or "\\server\share") at the start.
size_t volumenLaenge(std::string_view p) {
  if (trenner != '\\') return 0;
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) return 2;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    size_t server = p.find('\\', 2);
    if (server == std::string_view::npos || server == 2) return 0;
    size_t share = p.find('\\', server + 1);
    return share == std::string_view::npos ? p.size() : share;
  }
  return 0;
}

// The path with "/" turned into "\" on Windows.
std::string mitTrenner(std::string_view p) {
  std::string s(p);
  if (trenner == '\\')
    for (auto& c : s)
      if (c == '/') c = '\\';
  return s;
}

}  // namespace

std::string saeubere(std::string_view eingabe) {
  std::string p = mitTrenner(eingabe);
  size_t vol = volumenLaenge(p);
  std::string volumen = p.substr(0, vol);
  std::string_view rest = std::string_view(p).substr(vol);
  bool wurzel = !rest.empty() && rest[0] == trenner;
  std::vector<std::string_view> teile;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find(trenner, i);
    if (j == std::string_view::npos) j = rest.size();
    std::string_view t = rest.substr(i, j - i);
    if (t.empty() || t == ".") {
    } else if (t == "..") {
      if (!teile.empty() && teile.back() != "..") {
        teile.pop_back();
      } else if (!wurzel) {
        teile.push_back(t);
      }
    } else {
      teile.push_back(t);
    }
    i = j + 1;
  }
  std::string aus = volumen;
  if (wurzel) aus += trenner;
  for (size_t k = 0; k < teile.size(); ++k) {
    if (k) aus += trenner;
    aus += teile[k];
  }
  // "" gives "." and "C:" gives "C:."; the root of a share (\\nas\obs) stays as it is.
  if (aus.size() == volumen.size() && vol <= 2) aus += '.';
  return aus;
}

std::string verbinde(std::initializer_list<std::string_view> teile) {
  std::string aus;
  for (auto t : teile) {
    if (t.empty()) continue;
    if (!aus.empty()) aus += trenner;
    aus += t;
  }
  return aus.empty() ? "" : saeubere(aus);
}

std::string elternOrdner(std::string_view p) {
  std::string s = mitTrenner(p);
  size_t vol = volumenLaenge(s);
  size_t letzter = s.rfind(trenner);
  if (letzter == std::string::npos || letzter < vol) return saeubere(s.substr(0, vol));
  return s.substr(0, vol) + saeubere(s.substr(vol, letzter + 1 - vol));
}

}  // namespace vantiro
