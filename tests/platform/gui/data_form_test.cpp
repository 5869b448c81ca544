// The form view: shows the server's current record, follows its moves, writes edits back.

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>

#include "platform/db/db_server.h"
#include "platform/gui/data_form.h"
#include "tests/support/temp_root.h"

namespace {

TEST(DataForm, ShowsFollowsAndWritesBackTheCurrentRecord) {
  test::TempRoot root;
  std::string file = (root.path() / "towns.dbf").string();
  db::DbServer::DBCreate(file, {{"TOWN", 'C', 20, 0}, {"LEVY", 'N', 8, 2}});
  auto table = std::make_shared<db::DbServer>(file, false);
  for (const char* town : {"Springfield", "Shelbyville"}) {
    table->Append();
    table->FieldPut("TOWN", town);
  }
  table->GoTop();

  gui::DataForm form;
  form.Use(table);
  EXPECT_EQ(form.FieldText(1), "Springfield");
  table->Skip(1);
  EXPECT_EQ(form.FieldText(1), "Shelbyville");

  form.widget()->show();
  auto edits = form.widget()->findChildren<QLineEdit*>();
  ASSERT_EQ(edits.size(), 2);
  edits[1]->setFocus();
  edits[1]->selectAll();
  QTest::keyClicks(edits[1], "42.5");
  QTest::keyClick(edits[1], Qt::Key_Return);
  EXPECT_DOUBLE_EQ(table->FieldGet("LEVY").number(), 42.5);

  table->GoBottom();
  table->Skip(1);  // at the end: nothing to show or edit
  EXPECT_EQ(form.FieldText(1), "");
  EXPECT_FALSE(edits[0]->isEnabled());
  form.Use(nullptr);
}

}  // namespace
