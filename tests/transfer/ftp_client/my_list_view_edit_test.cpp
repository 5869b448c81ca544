// An in-place edit of a row's name, typed into the real list: the editor opens and takes the
// keys, and the row keeps its real name however the edit ends.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "transfer/ftp_client/my_list_view.h"

namespace transfer {
namespace {

TEST(MyListViewEdit, AnEditedNameIsGivenUpAtOnce) {
  const rt::Date day = rt::Date::fromYmd(2025, 6, 1);
  for (const Qt::Key end : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(end);
    MyListView list;
    list.FillUsing({{"[..]", std::nullopt, day, "10:00:00", "D"},
                    {"Bad18.dbf", 300, day, "12:00:00", "A", "Bad18.dbf"}});
    list.show();
    list.activateWindow();
    list.setFocus();
    list.CurrentItemNo(2);
    QApplication::processEvents();

    QTest::keyClick(&list, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "F2 opens no editor";
    editor->selectAll();
    QTest::keyClicks(editor, "Local2");
    QTest::keyClick(editor, end);
    QApplication::processEvents();

    EXPECT_EQ(list.topLevelItem(1)->text(MyListView::Name), "Bad18");
    EXPECT_EQ(list.topLevelItem(1)->text(MyListView::Ext), "dbf");
    list.CurrentItemNo(2);
    EXPECT_EQ(list.GetItemValue(2), "Bad18.dbf");
    ASSERT_NE(list.SelectedRow(), nullptr);
    EXPECT_EQ(list.SelectedRow()->realName(), "Bad18.dbf");
  }
}

}  // namespace
}  // namespace transfer
