#pragma once
// The demo's tax records: a home town with its own parcels, and two neighbouring towns whose
// archives bring parcels and current-year bills that the home tables lack.

#include <span>
#include <string>
#include <string_view>

#include "platform/rt/date.h"

namespace demo {

struct Parcel {
  std::string_view swis;    // municipality code, 6 characters
  std::string_view sblKey;  // parcel identifier
  std::string_view owner;
  std::string_view addrNo;
  std::string_view street;
  int total;      // assessed value
  int land;       // land value
  int exemption;  // basic homestead exemption amount, 0 for none
  bool partial;   // the current-year bill is paid in part
};

struct Town {
  std::string_view name;
  std::span<const Parcel> parcels;
};

const Town& homeTown();
std::span<const Town> neighbourTowns();

// Which bills of a town's parcels to write.
enum class Years { Both, LastOnly };

// Appends the town's parcels and their bills (last year paid, current year open) to the six
// exchange tables in the folder (Windows style, ending in "\"), through the table classes so
// that open indexes stay current. The current year is today's.
void appendTown(std::string_view folder, const Town& town, Years years, rt::Date today);

}  // namespace demo
