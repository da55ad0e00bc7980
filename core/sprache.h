#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vantiro {

enum class Sprache : unsigned char { de, en };

// The language text is made in right now: the one of the request this thread
// answers, else the process-wide value (start-up's, and the latest page's).
Sprache sprache();

// The process-wide value: start-up sets it from the system, each page request
// that names its language moves it along, and the start-up's message box and
// anything made outside a request speak it.
Sprache prozessSprache();
void setzeSprachwert(Sprache s);

// This thread's own language for the scope, the one before it back at the end.
// Each request answers in its own language, whatever other requests run beside
// it; a worker thread answers many requests one after the other.
class FadenSprache {
 public:
  explicit FadenSprache(Sprache s);
  ~FadenSprache();
  FadenSprache(const FadenSprache&) = delete;
  FadenSprache& operator=(const FadenSprache&) = delete;

 private:
  std::optional<Sprache> alt_;
};

// Picks the German or the English text in the language current right now.
std::string zweisprachig(std::string_view de, std::string_view en);

// A text kept in both languages: made by a background task, shown later to
// whichever request reads it, in that request's language.
struct BeideSprachen {
  std::string de, en;
  const std::string& text() const { return sprache() == Sprache::de ? de : en; }
  bool operator==(const BeideSprachen&) const = default;
};

// Makes a text once in each language, on this thread.
template <class Machen>
BeideSprachen inBeidenSprachen(Machen machen) {
  BeideSprachen b;
  {
    FadenSprache s(Sprache::de);
    b.de = machen();
  }
  {
    FadenSprache s(Sprache::en);
    b.en = machen();
  }
  return b;
}

}  // namespace vantiro
