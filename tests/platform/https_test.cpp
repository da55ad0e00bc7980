// The HTTPS client's stall bound and cancel, against the service stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "core/konfig.h"
#include "platform/https.h"
#include "platform/https_stock.h"
#include "tests/support/dienst.h"

namespace vantiro {
namespace {

using namespace std::chrono_literals;

std::string dienst(const std::string& pfad) { return std::string(dienstAdresse) + pfad; }

// The rule on its own clock: when does a transfer of this shape first count
// as stalled (sampled every 250 ms for two minutes; -1: never)?
TEST(HttpsStockung, FirstStallByShapeOfTheTransfer) {
  struct Fall {
    const char* name;
    size_t rate;
    std::chrono::milliseconds dauer;
    std::function<size_t(long long ms)> bytesBis;
    long long erwartet;
  };
  const Fall faelle[] = {
      {"nothing at all", 1024, 30s, [](long long) { return size_t{0}; }, 30000},
      {"a trickle just below the rate", 1024, 30s, [](long long ms) { return size_t(ms); }, 30000},
      {"twice the rate", 1024, 30s, [](long long ms) { return size_t(2 * ms); }, -1},
      {"fast, then dead: the stretch starts at the last progress", 1024, 30s,
       [](long long ms) { return ms >= 1000 ? size_t{1} << 20 : size_t{0}; }, 31000},
      {"fast, then below the rate", 1024, 30s,
       [](long long ms) { return ms >= 1000 ? (size_t{1} << 20) + size_t(ms - 1000) : size_t{0}; }, 31000},
      {"no stretch: never", 1024, 0ms, [](long long) { return size_t{0}; }, -1},
      {"no rate: never", 0, 30s, [](long long) { return size_t{0}; }, -1},
  };
  for (const auto& f : faelle) {
    auto beginn = std::chrono::steady_clock::time_point{} + 1h;
    Stockung s(f.rate, f.dauer, beginn);
    long long zuerst = -1;
    for (long long ms = 250; ms <= 120000 && zuerst < 0; ms += 250)
      if (s.stockt(f.bytesBis(ms), beginn + std::chrono::milliseconds(ms))) zuerst = ms;
    EXPECT_EQ(zuerst, f.erwartet) << f.name;
  }
}

// A placed file that the stand-in sends in part and then holds for 8 s:
// far longer than the bounds below, so a transfer that ends with the
// expected reason ended by it, not by the stand-in.
std::string stockendeDatei(const std::string& name, size_t anfang) {
  std::string pfad = "/test-dateien/" + name;
  test::legeAb(pfad, std::string(100000, 'x'));
  test::steuere("POST", "/steuer/art?pfad=" + pfad + "&art=stockt:" + std::to_string(anfang) + ":8000");
  return pfad;
}

TEST(Https, AStallEndsTheTransferWithItsReasonAndWhatArrived) {
  struct Fall {
    const char* name;
    std::string adresse;
    size_t rate;
    HttpsAbbruch abbruch;
    int status;
    size_t bytes;
  };
  const Fall faelle[] = {
      {"the body stops", dienst(stockendeDatei("stockt-2000.bin", 2000)), 1024, HttpsAbbruch::stockt, 200, 2000},
      {"the headers, then nothing", dienst(stockendeDatei("stockt-0.bin", 0)), 1024, HttpsAbbruch::stockt, 200, 0},
      {"no headers", dienst("/test/langsam?vorher=8000&n=1&ms=0"), 1024, HttpsAbbruch::stockt, 0, 0},
      // One byte every 50 ms for 2 s, against a bound of 2 bytes a second.
      {"a steady trickle above the rate", dienst("/test/langsam?vorher=0&n=40&ms=50"), 2, HttpsAbbruch::keiner, 200, 40},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto r = https({.adresse = f.adresse, .zeitlimit = 60s, .stockRate = f.rate, .stockDauer = 1500ms});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->abbruch, f.abbruch);
    EXPECT_EQ(r->status, f.status);
    EXPECT_EQ(r->koerper.size(), f.bytes);
    EXPECT_EQ(r->ganz, f.abbruch == HttpsAbbruch::keiner);
  }
}

// The cancel comes from another thread, as the page's request does: while the
// body waits for more, and before anything arrived at all.
TEST(Https, ACancelEndsTheTransferWithItsReason) {
  for (size_t anfang : {size_t{2000}, size_t{0}}) {
    SCOPED_TRACE(anfang);
    std::string adresse = dienst(stockendeDatei("abbruch-" + std::to_string(anfang) + ".bin", anfang));
    std::atomic<bool> abbrechen{false};
    std::atomic<size_t> angekommen{0};
    auto lauf = std::async(std::launch::async, [&] {
      return https({.adresse = adresse,
                    .zeitlimit = 60s,
                    .fortschritt = [&](size_t bytes, size_t) { angekommen = bytes; },
                    .stockDauer = 0ms,
                    .abbrechen = [&] { return abbrechen.load(); }});
    });
    for (int i = 0; i < 1000 && angekommen < anfang; ++i) std::this_thread::sleep_for(10ms);
    abbrechen = true;
    auto r = lauf.get();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->abbruch, HttpsAbbruch::abgebrochen);
    EXPECT_EQ(r->koerper.size(), anfang);
    EXPECT_FALSE(r->ganz);
  }
}

}  // namespace
}  // namespace vantiro
