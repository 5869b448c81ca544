#pragma once
// Program-wide switches. Each setter returns the value it replaces.

#include <string>
#include <string_view>

namespace rt {

bool SetDeleted();  // on: deleted records are passed over
bool SetDeleted(bool on);
bool SetExclusive();  // on: tables open exclusively unless told otherwise
bool SetExclusive(bool on);
std::string SetDateFormat();  // e.g. "MM/DD/YYYY"; the locale's date format
std::string SetDateFormat(std::string_view format);
int SetEpoch();  // two-digit years are read within the 100 years from it (1910)
int SetEpoch(int year);
int SetDecimals();  // decimals of computed numbers (2)
int SetDecimals(int decimals);

}  // namespace rt
