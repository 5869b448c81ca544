// The open and PreInit variants that the later tables use, on small tables of their own:
// file-name-only open, derived table in a subfolder, given-name PreInit with an index named
// after the table, program-folder PreInit, and a sharing member left unset.

#include <gtest/gtest.h>

#include <string>

#include "platform/rt/paths.h"
#include "platform/rt/switches.h"
#include "tables/core/table_server.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

// Two columns shared by most of the schemas below. A derived table's help contexts join the base
// caption and the column name, for example "Payment_CODE".
constexpr ColumnDef kColumns[] = {{"CODE", 'C', 5, 0}, {"AMOUNT", 'N', 8, 2}};
constexpr IndexDef kCodeIndex[] = {{"Code.ntx", "CODE", "CODE"}};
// This index declares no file. Its file becomes the table file name plus ".NTX" and its tag the
// table file name, for example "200100020.dbf.NTX".
constexpr IndexDef kNamedIndex[] = {{.key = "CODE", .namedAfterTable = true}};
// This index lives in the work folder rather than beside the table file.
constexpr IndexDef kWorkIndex[] = {{"user.ntx", "USER", "CODE", IndexFolder::WorkDir}};

constinit const TableSchema kNameOnly{.className = "NAMEONLY",
                                      .fileName = "Names.dbf",
                                      .caption = "Names",
                                      .open = OpenVariant::FileNameOnly,
                                      .columns = kColumns,
                                      .indexes = kCodeIndex};
constinit const TableSchema kBase{.className = "BASE",
                                  .fileName = "Pay.dbf",
                                  .caption = "Payment",
                                  .columns = kColumns,
                                  .indexes = kCodeIndex};
// It declares no columns or indexes of its own, so it takes the base's layout, index files and
// label while keeping its own class name.
constinit const TableSchema kDerived{.className = "REDO",
                                     .fileName = "Pay.dbf",
                                     .caption = "Payment",
                                     .open = OpenVariant::Derived,
                                     .preInit = PreInitVariant::Subfolder,
                                     .subfolder = "Save\\",
                                     .base = &kBase};
constinit const TableSchema kGiven{.className = "GIVEN",
                                   .fileName = "200100020.dbf",
                                   .caption = "AutoPay",
                                   .preInit = PreInitVariant::GivenName,
                                   .columns = kColumns,
                                   .indexes = kNamedIndex};
constinit const TableSchema kProgram{.className = "USERS",
                                     .fileName = "user.dbf",
                                     .caption = "TaxUser",
                                     .open = OpenVariant::Plain,
                                     .preInit = PreInitVariant::ProgramFolder,
                                     .columns = kColumns,
                                     .indexes = kWorkIndex};
// Sharing is left unset, so the exclusive switch decides. With no index files, the open sets no
// order.
constinit const TableSchema kUnshared{.className = "SCRATCH",
                                      .fileName = "TMP.DBF",
                                      .caption = "TMP",
                                      .sharedMode = std::nullopt,
                                      .order = 0,
                                      .preInit = PreInitVariant::Subfolder,
                                      .subfolder = "Tmp\\",
                                      .columns = kColumns};

using NameOnly = Table<kNameOnly>;
using Derived = Table<kDerived>;
using Given = Table<kGiven>;
using Program = Table<kProgram>;
using Unshared = Table<kUnshared>;

class TableVariants : public TableFixture {};

// Only the file name of the argument is used. cName keeps the argument as given, but the file is
// opened in the data folder.
TEST_F(TableVariants, FileNameOnlyOpenAlwaysUsesTheTableFolder) {
  make(kNameOnly, kData, true, "Other.dbf");
  NameOnly table("C:\\Elsewhere\\Other.dbf");
  EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
  EXPECT_EQ(table.Members().cName, "C:\\Elsewhere\\Other.dbf");
  EXPECT_EQ(table.Members().cDBFPath, kData);
  EXPECT_EQ(table.IndexOrd(), 1);
  EXPECT_EQ(rt::windowsPath(table.FileName()), "C:\\Taxes\\Other.dbf");

  // With its only index file deleted, the table still opens and simply has no orders.
  std::filesystem::remove(rt::hostPath("C:\\Taxes\\Code.ntx"));
  NameOnly unindexed("Other.dbf");
  EXPECT_TRUE(unindexed.Status().empty());
  EXPECT_EQ(unindexed.OrderCount(), 0);
}

// The derived table opens in its subfolder, reports class name REDO, and binds the base's two
// columns and index.
TEST_F(TableVariants, DerivedTableOpensInItsSubfolderWithTheBaseLayout) {
  make(kBase, "C:\\Taxes\\Save\\", true);
  make(kBase, "C:\\Taxes\\Save\\", false, "Old.dbf");
  Derived table;
  EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
  EXPECT_EQ(table.Members().cDBFPath, "C:\\Taxes\\Save\\");
  EXPECT_EQ(table.className(), "REDO");
  EXPECT_EQ(table.HyperLabel().NameSym().name(), "BASE");
  EXPECT_EQ(table.FieldDesc().size(), 2u);
  EXPECT_EQ(table.DataField(1)->FieldSpec()->HyperLabel().HelpContext(), "Payment_CODE");
  EXPECT_EQ(table.IndexOrd(), 1);

  // The folder of the argument is dropped, so the file opened is Old.dbf in the subfolder, and
  // that folder's Code.ntx becomes its order.
  Derived other("D:\\Wherever\\Old.dbf");  // the name only: the folder stays the subfolder
  EXPECT_TRUE(other.Status().empty());
  EXPECT_EQ(other.Members().cName, "D:\\Wherever\\Old.dbf");
  EXPECT_EQ(rt::windowsPath(other.FileName()), "C:\\Taxes\\Save\\Old.dbf");
  EXPECT_EQ(other.IndexOrd(), 1);  // the subfolder's index files
}

// The index file is found by the table file's name, for the default file and for a named one
// alike.
TEST_F(TableVariants, GivenNamePreInitAndIndexNamedAfterTheTable) {
  make(kGiven, kData, true);
  Given table;
  EXPECT_TRUE(table.Status().empty());
  EXPECT_EQ(table.IndexOrd(), 1);
  ASSERT_EQ(table.IndexList().size(), 1u);
  EXPECT_EQ(table.IndexList()[0].file, "200100020.dbf.NTX");
  EXPECT_EQ(table.IndexList()[0].orders[0].tag, "200100020.dbf");

  make(kGiven, kData, false, "May.dbf");
  enter(kData);  // a bare name is the current folder's, here the data folder: same file
  Given named("May.dbf");
  EXPECT_TRUE(named.Status().empty());
  EXPECT_EQ(named.Members().cName, "May.dbf");
  EXPECT_EQ(named.Members().cDBFPath, kData);
  EXPECT_EQ(named.IndexList()[0].file, "May.dbf.NTX");
}

// The settings and the driver argument both ask for AXDBFNTX, but a program-folder table still
// opens with DBFNTX and lists its index in the work folder.
TEST_F(TableVariants, ProgramFolderPreInit) {
  settings(kData, "AXDBFNTX");
  const std::string work = rt::WorkDir();
  make(kProgram, work, true);
  Program table(rt::Value(), rt::Value(), rt::Value(), "AXDBFNTX");
  EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
  EXPECT_EQ(table.Members().cDBFPath, work);
  EXPECT_EQ(table.Driver(), "DBFNTX");
  EXPECT_EQ(table.IndexOrd(), 1);
  EXPECT_EQ(table.IndexList()[0].folder, work);
}

// With the switch off, unset sharing opens shared and records lSharedMode as true. Turning the
// switch on makes it exclusive, and an explicit true overrides the switch.
TEST_F(TableVariants, UnsetSharingFollowsTheExclusiveSwitch) {
  make(kUnshared, "C:\\Taxes\\Tmp\\", false);
  {
    Unshared table;
    EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
    EXPECT_TRUE(table.Shared());
    EXPECT_EQ(table.Members().lSharedMode, rt::Value(true));
    EXPECT_EQ(table.IndexOrd(), 0);
  }
  rt::SetExclusive(true);
  {
    Unshared table;
    EXPECT_FALSE(table.Shared());
  }
  Unshared shared(rt::Value(), true);
  EXPECT_TRUE(shared.Shared());
}

}  // namespace
}  // namespace tables
