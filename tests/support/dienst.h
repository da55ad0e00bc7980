#pragma once
// Talking to the service stand-in of the test run, which listens on the
// service base address of the test build.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/konfig.h"
#include "platform/https.h"

namespace vantiro::test {

// The host of the service base address this build was made with.
inline std::string dienstHost() {
  std::string_view a = dienstAdresse;
  a.remove_prefix(a.find("//") + 2);
  return std::string(a.substr(0, a.find_first_of(":/")));
}

// The plain dock address of the service for an id.
inline std::string dockAdresse(const std::string& id) { return "https://" + dienstHost() + "/dock/" + id; }

// A request to the stand-in's control paths (/steuer/…); expects 200.
inline HttpsAntwort steuere(const std::string& methode, const std::string& pfad, const std::string& koerper = "") {
  auto r = https({.methode = methode,
                  .adresse = std::string(dienstAdresse) + pfad,
                  .kopfzeilen = {{"Content-Type", "application/octet-stream"}},
                  .koerper = koerper,
                  .mitKoerper = methode != "GET"});
  EXPECT_TRUE(r) << r.error();
  if (r) {
    EXPECT_EQ(r->status, 200) << pfad;
  }
  return r ? *r : HttpsAntwort{};
}

}  // namespace vantiro::test
