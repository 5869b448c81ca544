// Names are not edited in place in a file list: F2 and a double-click on the selected row
// open no editor, and the row keeps its name.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "transfer/ftp_client/my_list_view.h"

namespace transfer {
namespace {

TEST(MyListViewEdit, NoKeyOrClickOpensAnEditor) {
  const rt::Date day = rt::Date::fromYmd(2025, 6, 1);
  MyListView list;
  list.FillUsing({{"[..]", std::nullopt, day, "10:00:00", "D"},
                  {"Bad18.dbf", 300, day, "12:00:00", "A", "Bad18.dbf"}});
  list.show();
  list.activateWindow();
  list.setFocus();
  list.CurrentItemNo(2);
  QApplication::processEvents();

  QTest::keyClick(&list, Qt::Key_F2);
  const QRect row = list.visualItemRect(list.topLevelItem(1));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
  QTest::qWait(QApplication::doubleClickInterval() + 50);  // a slow second click edits too
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
  QApplication::processEvents();
  EXPECT_EQ(list.findChild<QLineEdit*>(), nullptr) << "an editor opened";
  EXPECT_FALSE(list.topLevelItem(1)->flags() & Qt::ItemIsEditable);
  QTest::keyClicks(&list, "Local2");
  QTest::keyClick(&list, Qt::Key_Return);

  EXPECT_EQ(list.topLevelItem(1)->text(MyListView::Name), "Bad18");
  EXPECT_EQ(list.topLevelItem(1)->text(MyListView::Ext), "dbf");
  list.CurrentItemNo(2);
  EXPECT_EQ(list.GetItemValue(2), "Bad18.dbf");
  ASSERT_NE(list.SelectedRow(), nullptr);
  EXPECT_EQ(list.SelectedRow()->realName(), "Bad18.dbf");
}

}  // namespace
}  // namespace transfer
