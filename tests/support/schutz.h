#pragma once
// Scoped changes of process-wide state (environment variables, operation
// slots, the language): undone at the end of the scope, also when an
// assertion ends the test early.
#include <optional>
#include <string>
#include <utility>

#include "core/sprache.h"
#include "platform/ordner.h"
#include "tests/support/dateien.h"

namespace vantiro::test {

class UmgebungsWert {
 public:
  // nullptr removes the variable for the scope.
  UmgebungsWert(std::string name, const char* wert) : name_(std::move(name)), alt_(umgebung(name_)) {
    setzeUmgebung(name_, wert);
  }
  UmgebungsWert(std::string name, const std::string& wert) : UmgebungsWert(std::move(name), wert.c_str()) {}
  ~UmgebungsWert() { setzeUmgebung(name_, alt_ ? alt_->c_str() : nullptr); }
  UmgebungsWert(const UmgebungsWert&) = delete;

 private:
  std::string name_;
  std::optional<std::string> alt_;
};

template <class Slot>
class SlotWert {
 public:
  SlotWert(Slot& slot, Slot neu) : slot_(slot), alt_(std::move(slot)) { slot_ = std::move(neu); }
  ~SlotWert() { slot_ = std::move(alt_); }
  SlotWert(const SlotWert&) = delete;

 private:
  Slot& slot_;
  Slot alt_;
};

class SprachWert {
 public:
  explicit SprachWert(Sprache s) : alt_(prozessSprache()) { setzeSprachwert(s); }
  ~SprachWert() { setzeSprachwert(alt_); }
  SprachWert(const SprachWert&) = delete;

 private:
  Sprache alt_;
};

}  // namespace vantiro::test
