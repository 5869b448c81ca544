/*
 * Checks that rt::RegistryValue reads values from an INI file in the test root. It reads
 * registry.ini by default, or the file named by TAXSYNC_REGISTRY. A section is named by hive and
 * key path joined by backslashes.
 */
#include "platform/rt/registry.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace {

TEST(Registry, ReadsValuesFromTheStandInFile) {
  test::TempRoot root;
  const char* hklm = "HKEY_LOCAL_MACHINE";
  const char* exchange = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MSExchng";
  // Before registry.ini exists, a lookup gives nullopt rather than raising.
  EXPECT_EQ(rt::RegistryValue(hklm, exchange, "UninstallString"), std::nullopt);  // no file

  root.write(root.path() / "registry.ini",
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
             "MSExchng]\n"
             "UninstallString=\"C:\\Exchange\\remove.exe\" /x\n"
             "Empty=\n");
  // Everything after the first '=' is kept verbatim, quotes and arguments included.
  EXPECT_EQ(rt::RegistryValue(hklm, exchange, "UninstallString"),
            "\"C:\\Exchange\\remove.exe\" /x");
  // Hive, key and name match regardless of case, and forward slashes and a trailing slash find the
  // same section.
  EXPECT_EQ(rt::RegistryValue("hkey_local_machine",
                              "software/microsoft/windows/currentversion/"
                              "uninstall/msexchng/",
                              "uninstallstring"),
            "\"C:\\Exchange\\remove.exe\" /x");
  // An empty value is an empty string, unlike a missing name, which is nullopt.
  EXPECT_EQ(rt::RegistryValue(hklm, exchange, "Empty"), "");
  EXPECT_EQ(rt::RegistryValue(hklm, exchange, "Missing"), std::nullopt);
  EXPECT_EQ(rt::RegistryValue(hklm, "SOFTWARE\\Other", "UninstallString"), std::nullopt);

  root.write(root.path() / "other.ini", "[HKEY_CURRENT_USER\\K]\nv=1\n");
  // Once TAXSYNC_REGISTRY names other.ini, registry.ini is no longer read, so the earlier key is
  // missing.
  root.setEnv("TAXSYNC_REGISTRY", (root.path() / "other.ini").string());
  EXPECT_EQ(rt::RegistryValue("HKEY_CURRENT_USER", "K", "v"), "1");
  EXPECT_EQ(rt::RegistryValue(hklm, exchange, "UninstallString"), std::nullopt);
}

}  // namespace
