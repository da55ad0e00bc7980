#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/fenster.h"

namespace vantiro {

inline constexpr std::string_view produktTitel = "Vantiro für OBS";

// The window-shell operations start-up uses.
struct Schale {
  std::function<Fenster*(const FensterOptionen&)> erzeuge = fensterErzeugen;
  std::function<void*(Fenster*)> handle = fensterHandle;
  std::function<void(Fenster*, int, int, GroessenHinweis)> groesse = fensterGroesse;
  std::function<void(Fenster*, const std::string&)> navigiere = fensterNavigiere;
  std::function<FensterEnde(Fenster*)> schleife = fensterSchleife;
  std::function<void(Fenster*)> zerstoere = fensterZerstoere;
};

// What the program entry depends on; the defaults are the real ones.
struct StartUmgebung {
  Schale schale;
  std::function<void(void*)> titelleiste;
  std::function<std::expected<void, std::string>(const std::string&)> oeffneSeite;
  std::function<void(const std::string&)> meldung;
  std::string port = "0";
  Dauer pause = std::chrono::seconds(30);
  Dauer grenze = std::chrono::seconds(120);
  // How long a set-up, removal or close of OBS still running at the end may
  // take to finish before the program ends all the same.
  Dauer arbeitsEnde = std::chrono::minutes(2);
  std::shared_ptr<Uhr> uhr;  // the App's clock; a new one when empty
};
StartUmgebung echteUmgebung();

// Runs the whole start-up and returns the exit code.
int Programm(const StartUmgebung& u);

void meldung(const std::string& text);
void setzeSpracheWindows();
void titelleiste(void* handle);

// The browser fallback keeps running while the page's last request lies at
// most `grenze` back, checked after each pause.
void lebensSchleife(const std::function<Zeitpunkt()>& letzterKontakt, const std::function<Zeitpunkt()>& jetzt,
                    const std::function<bool()>& schlafe, Dauer grenze);

}  // namespace vantiro
