// Writes the zip control's storage file "Zabftp.MDF" into each folder named on the command line.

#include <exception>
#include <iostream>

#include "platform/ole/zip_control.h"

int main(int argc, char** argv) {
  try {
    for (int i = 1; i < argc; ++i) ole::writeZipControlStorage(argv[i]);
  } catch (const std::exception& e) {
    std::cerr << "write_zabftp_mdf: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
