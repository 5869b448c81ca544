// The browse over a table server: lines from walking the server, following its appends and
// deletes, and the current line kept with the server's record pointer.

#include "platform/gui/data_browser.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include "platform/db/servers/db_server.h"
#include "platform/rt/switches.h"
#include "tests/support/temp_root.h"

namespace {

// Answers the server's intent-to-move notification with false, which refuses the move; any other
// notification gets an empty value.
class Refuser : public db::DataClient {
 public:
  rt::Value Notify(db::DataServer&, int kind, const rt::Value&) override {
    return kind == db::NOTIFYINTENTTOMOVE ? rt::Value(false) : rt::Value();
  }
};

class DataBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Deleted records are hidden during each case and the earlier setting is put back in TearDown;
    // this is why the deleted "Bob" drops out of the walk in FollowsAppendsDeletesAndMoves.
    hideWas = rt::SetDeleted(true);
    const std::string file = (root.path() / "people.dbf").string();
    // AMOUNT has two decimals, so 1.5 shows as "1.50" and 300.25 as "300.25".
    db::DbServer::DBCreate(file, {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}});
    server = std::make_shared<db::DbServer>(file, false);
    ASSERT_TRUE(server->Used());
    for (auto [name, amount] : {std::pair{"Ann", 1.5}, {"Bob", 20.0}, {"Cy", 300.25}})
      append(name, amount);
    // The record pointer starts on record 1, which ShowsEveryFieldOfEveryRow expects to find
    // unchanged after the browser has walked the table.
    server->GoTop();
  }
  void TearDown() override { rt::SetDeleted(hideWas); }

  void append(const char* name, double amount) {
    server->Append();
    server->FieldPut("NAME", name);
    server->FieldPut("AMOUNT", rt::Value(amount, 2));
    server->Commit();
  }
  std::vector<std::string> names(const gui::DataBrowser& browser) const {
    std::vector<std::string> result;
    // Column 0 is NAME only when the browser shows every field in file order.
    for (int row = 0; row < browser.RowCount(); ++row) result.push_back(browser.CellText(row, 0));
    return result;
  }

  test::TempRoot root;
  bool hideWas = false;
  std::shared_ptr<db::DbServer> server;
};

TEST_F(DataBrowserTest, ShowsEveryFieldOfEveryRow) {
  gui::DataBrowser browser;
  browser.Use(server);
  ASSERT_EQ(browser.ColumnCount(), 2);
  EXPECT_EQ(browser.ColumnCaption(0), "NAME");
  EXPECT_EQ(browser.ColumnCaption(1), "AMOUNT");
  EXPECT_EQ(names(browser), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_EQ(browser.CellText(2, 1), "300.25");
  EXPECT_EQ(browser.CurrentRow(), 0);
  EXPECT_EQ(server->RecNo(), 1);  // walking left the record pointer where it was
}

TEST_F(DataBrowserTest, ChosenColumnsWithCaptions) {
  gui::DataBrowser browser;
  // The field is named by a lowercase symbol; the caption "Sum" replaces the field name, and the
  // 17 is checked below against a width of more than 17 * 4 pixels.
  browser.AddColumn({rt::Symbol("amount"), "Sum", 17});
  browser.Use(server);
  ASSERT_EQ(browser.ColumnCount(), 1);
  EXPECT_EQ(browser.ColumnCaption(0), "Sum");
  EXPECT_EQ(browser.CellText(0, 0), "1.50");
  EXPECT_GT(browser.widget()->columnWidth(0), 17 * 4);
}

// A memo's cell holds its whole text on one line, from the memo file.
TEST_F(DataBrowserTest, AMemoColumnShowsItsTextOnOneLine) {
  const std::string file = (root.path() / "notes.dbf").string();
  db::DbServer::DBCreate(file, {{"PARCEL", 'C', 8, 0}, {"NOTES", 'M', 10, 0}});
  auto notes = std::make_shared<db::DbServer>(file, true);
  // Three memos: one with CRLF line ends, one empty and one plain. The first is expected as "Fence
  // moved 3 ft paid in full": the inner CRLF becomes a space and the trailing one is dropped.
  for (const char* text : {"Fence moved 3 ft\r\npaid in full\r\n", "", "Exemption filed"}) {
    notes->Append();
    notes->FieldPut("NOTES", text);
  }
  notes->Commit();
  gui::DataBrowser browser;
  browser.Use(notes);
  ASSERT_EQ(browser.RowCount(), 3);
  EXPECT_EQ(browser.CellText(0, 1), "Fence moved 3 ft paid in full");
  EXPECT_EQ(browser.CellText(1, 1), "");
  EXPECT_EQ(browser.CellText(2, 1), "Exemption filed");
}

// No text is cut: a column is as wide as a full value of its field and as its caption.
TEST_F(DataBrowserTest, ColumnsFitTheirFieldsAndCaptions) {
  const std::string file = (root.path() / "exmpt.dbf").string();
  db::DbServer::DBCreate(file, {{"EXMCODE", 'C', 5, 0},
                                {"FILEKEY", 'C', 26, 0},
                                {"X", 'C', 1, 0},
                                {"AMOUNT", 'N', 12, 2},
                                {"EXMDATE", 'D', 8, 0}});
  auto table = std::make_shared<db::DbServer>(file, false);
  table->Append();
  const std::vector<std::string> values = {"41800", "2018000001000000000000KEYZ", "Y"};
  // Fields are numbered from 1, so values 0 to 2 go to EXMCODE, FILEKEY and X; the FILEKEY value
  // takes all 26 characters of its field.
  for (int i = 0; i < 3; ++i) table->FieldPut(i + 1, values[i]);
  table->FieldPut("AMOUNT", rt::Value(123456789.25, 2));
  table->FieldPut("EXMDATE", rt::Date::fromYmd(2024, 12, 31));
  gui::DataBrowser browser;
  browser.Use(table);
  QTableView* view = browser.widget();
  // Shown at this size, the view lays out its columns, so columnWidth and visualRect give real
  // widths.
  view->resize(1600, 300);
  view->show();
  const QFontMetrics cells(view->font());
  const QFontMetrics header(view->horizontalHeader()->font());
  for (int column = 0; column < browser.ColumnCount(); ++column) {
    const QString text = QString::fromStdString(browser.CellText(0, column));
    const QString caption = QString::fromStdString(browser.ColumnCaption(column));
    const int width = view->columnWidth(column);
    EXPECT_GT(width, cells.horizontalAdvance(text) + 4) << text.toStdString();
    EXPECT_GT(width, header.horizontalAdvance(caption) + 4) << caption.toStdString();
    // What the view draws is the whole text, not an elided one.
    const QRect cell = view->visualRect(view->model()->index(0, column));
    // If the text elided to the cell width less 8 comes back unchanged, the whole text fits in the
    // cell.
    EXPECT_EQ(cells.elidedText(text, Qt::ElideRight, cell.width() - 8), text);
  }
  // Detaches the browser from the table while both still exist.
  browser.Use(nullptr);
}

TEST_F(DataBrowserTest, FollowsAppendsDeletesAndMoves) {
  gui::DataBrowser browser;
  browser.Use(server);
  append("Dee", 4);
  // The browser takes up the append only once the event queue has run; it then shows the new
  // record as the current line.
  QCoreApplication::processEvents();
  EXPECT_EQ(names(browser), (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee"}));
  EXPECT_EQ(browser.CurrentRow(), 3);

  server->GoTo(2);
  // Deletes Bob, record 2; because deleted records are hidden, row 1 now holds Cy, record 3.
  server->Delete();
  server->GoTop();
  QCoreApplication::processEvents();
  EXPECT_EQ(names(browser), (std::vector<std::string>{"Ann", "Cy", "Dee"}));
  EXPECT_EQ(browser.RecordAt(1), 3);

  // From the top, two skips go Ann(1), Cy(3), Dee(4), which is row 2; this is followed at once,
  // without processing events.
  server->Skip(2);
  EXPECT_EQ(browser.CurrentRow(), 2);
  server->FieldPut("NAME", "Dora");
  EXPECT_EQ(browser.CellText(2, 0), "Dora");
}

TEST_F(DataBrowserTest, SelectingALineMovesTheServerUnlessRefused) {
  gui::DataBrowser browser;
  browser.Use(server);
  // Selecting a line moves the server to that line's record, here row 2 to record 3.
  browser.widget()->selectRow(2);
  EXPECT_EQ(server->RecNo(), 3);
  EXPECT_EQ(browser.CurrentRow(), 2);

  Refuser refuser;
  server->RegisterClient(&refuser);
  // The refuser vetoes the move, so the server stays on record 3 and the view's current line goes
  // back to row 2.
  browser.widget()->selectRow(0);
  EXPECT_EQ(server->RecNo(), 3);
  EXPECT_EQ(browser.widget()->currentIndex().row(), 2);
  server->UnRegisterClient(&refuser);
}

}  // namespace
