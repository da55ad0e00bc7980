#pragma once
// OBS logs as OBS writes them, for the tests that read them.
#include <string>

namespace vantiro::test {

// A log of a running OBS, as OBS writes it.
inline std::string lauf(const std::string& ereignisse) {
  return "09:01:10.123: Platform: Windows\n09:01:10.123: OBS 30.2.3 (64-bit, windows)\n"
         "09:01:10.124: ---------------------------------\n09:01:12.500: ==== Startup complete "
         "===============================================\n" +
         ereignisse;
}
inline const std::string streamStart = "09:05:01.001: ==== Streaming Start ===============================================\n";
inline const std::string streamStop = "09:35:12.442: ==== Streaming Stop ================================================\n";
inline const std::string aufnahmeStart = "09:36:00.000: ==== Recording Start ===============================================\n";
inline const std::string aufnahmeStop = "09:50:00.000: ==== Recording Stop ================================================\n";
inline const std::string ende = "10:00:00.000: ==== Shutting down ==================================================\n";

inline const std::string pufferStart = "09:40:00.000: ==== Replay Buffer Start ===========================================\n";
inline const std::string pufferStop = "09:45:00.000: ==== Replay Buffer Stop ============================================\n";
inline const std::string kameraStart = "09:41:00.000: ==== Virtual Camera Start ==========================================\n";
inline const std::string kameraStop = "09:46:00.000: ==== Virtual Camera Stop ===========================================\n";

}  // namespace vantiro::test
