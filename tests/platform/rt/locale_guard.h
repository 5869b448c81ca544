#pragma once
// Sets the program-wide locale (and epoch) for one test and puts the old ones back.

#include "platform/rt/locale.h"
#include "platform/rt/switches.h"

namespace rt {

class LocaleGuard {
 public:
  explicit LocaleGuard(char decimal = '.', char thousands = ',',
                       std::string dateFormat = "MM/DD/YYYY")
      : old_(setLocale({decimal, thousands, std::move(dateFormat)})), epoch_(SetEpoch(1910)) {}
  ~LocaleGuard() {
    setLocale(old_);
    SetEpoch(epoch_);
  }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

 private:
  Locale old_;
  int epoch_;
};

}  // namespace rt
