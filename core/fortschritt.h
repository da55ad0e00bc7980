#pragma once
// What the running set-up or removal is doing right now, for the page's
// working notice. One piece of work runs at a time.
#include <string>

namespace vantiro {

struct Fortschritt {
  // "download" (the plugin package), "obs-schliessen" (waiting for OBS to
  // close), "zustimmung" (the user is asked to consent); "" when nothing runs.
  std::string schritt;
  long long bytes = 0, gesamt = 0;  // a download: so far, and in all (0 when not announced)
  int sekunden = 0;                 // closing OBS: seconds waited so far
};

void meldeFortschritt(const Fortschritt& f);
Fortschritt fortschritt();

// Whether work holds the work lock right now (set-up, removal, starting OBS,
// the self-update): counted by the work itself, on its own thread.
void meldeArbeit(int aenderung);
bool arbeitLaeuft();
// Whether work runs on another thread than this one.
bool andereArbeitLaeuft();

// The user's cancel of the running work's download; a piece of work begins
// (meldeArbeit) with none asked.
// Asks the running download to stop; false when no download runs.
bool bitteAbbrechen();
bool abbruchGewuenscht();

// Held by the work that reports a step: the step goes with it, however it ends.
struct SchrittEnde {
  SchrittEnde() = default;
  SchrittEnde(const SchrittEnde&) = delete;
  ~SchrittEnde() { meldeFortschritt({}); }
};

}  // namespace vantiro
