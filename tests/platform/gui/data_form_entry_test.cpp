// Dates and numbers typed into the form view: shown and read in the locale's form, four-digit
// years, and a text that is not a value of the field refused with a box, the record kept.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/db/servers/db_server.h"
#include "platform/gui/data_form.h"
#include "platform/gui/error_box.h"
#include "platform/gui/field_input.h"
#include "platform/rt/dates.h"
#include "platform/rt/strings.h"
#include "tests/platform/rt/locale_guard.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"

namespace {

constexpr int kDue = 2, kAmount = 3, kPct = 4, kPctChng = 5;

class FormEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::installErrorBox();
    file = (root.path() / "bills.dbf").string();
    db::DbServer::DBCreate(file, {{"PARCEL", 'C', 10, 0},
                                  {"DUE", 'D', 8, 0},
                                  {"AMOUNT", 'N', 10, 2},
                                  {"PCT", 'N', 4, 1},
                                  {"PCTCHNG", 'N', 6, 1}});
    table = std::make_shared<db::DbServer>(file, true);
    table->Append();
    table->FieldPut("PARCEL", "1.-1-1");
    reset();
    form.Use(table);
    form.widget()->show();
  }
  void TearDown() override { form.Use(nullptr); }

  // The record as each case starts from.
  void reset() {
    table->FieldPut("DUE", rt::Date::fromYmd(2025, 1, 28));
    table->FieldPut("AMOUNT", rt::Value(12.5, 2));
    table->Commit();
    form.Refresh();
  }

  // Types the text over a field's value and moves the focus on with Tab.
  void enter(int field, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(form.FieldEdit(field));
    ASSERT_NE(edit, nullptr);
    form.widget()->activateWindow();  // a box closed last may have left none active
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.widget()));
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Key by key, each with the text it types, as a keyboard of any layout sends it.
    for (const QChar ch : QString::fromStdString(text)) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(edit, &press);
      QCoreApplication::sendEvent(edit, &release);
    }
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_FALSE(edit->hasFocus());
  }

  // The field as the file holds it, read by another server.
  rt::Value stored(const char* field) const {
    db::DbServer reader(file, true, true);
    return reader.FieldGet(field);
  }

  test::TempRoot root;
  std::string file;
  std::shared_ptr<db::DbServer> table;
  gui::DataForm form;
};

struct DateCase {
  const char* format;
  const char* shown;  // 28 January 2025
  const char* typed;
  const char* stored;  // DToS, or null: refused
};

TEST_F(FormEntryTest, DatesShowFourDigitYearsAndReadTheLocalesOrder) {
  const DateCase cases[] = {
      {"MM/DD/YYYY", "01/28/2025", "01/28/2026", "20260128"},
      {"MM/DD/YYYY", "01/28/2025", "12/31/09", "20091231"},  // the hundred years from 1910
      {"MM/DD/YYYY", "01/28/2025", "1/1/10", "19100101"},
      {"MM/DD/YYYY", "01/28/2025", "01282031", "20310128"},
      {"MM/DD/YYYY", "01/28/2025", "", "        "},  // the empty date
      {"MM/DD/YYYY", "01/28/2025", "02/30/2025", nullptr},
      {"MM/DD/YYYY", "01/28/2025", "01/28/202", nullptr},
      {"MM/DD/YYYY", "01/28/2025", "next week", nullptr},
      {"MM/DD/YYYY", "01/28/2025", "01/28", nullptr},
      {"DD.MM.YYYY", "28.01.2025", "31.12.2030", "20301231"},
      {"DD.MM.YYYY", "28.01.2025", "12/31/2030", nullptr},
      {"YYYY-MM-DD", "2025-01-28", "2031-02-03", "20310203"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.typed);
    rt::LocaleGuard locale('.', ',', c.format);
    reset();
    EXPECT_EQ(form.FieldText(kDue), c.shown);
    test::BoxRecorder boxes;
    enter(kDue, c.typed);
    const std::string expected = c.stored ? c.stored : "20250128";
    EXPECT_EQ(rt::DToS(stored("DUE").date()), expected);
    EXPECT_EQ(form.FieldText(kDue), expected == "        " ? ""  // the empty date: room to type one
                                                           : rt::DToC(rt::SToD(expected)));
    ASSERT_EQ(boxes.boxes().size(), c.stored ? 0u : 1u);
    if (!c.stored) {
      EXPECT_EQ(boxes.boxes()[0].caption, "Invalid Entry");
      EXPECT_NE(boxes.boxes()[0].text.find(std::string("DUE: \"") + c.typed + "\" is not a date"),
                std::string::npos)
          << boxes.boxes()[0].text;
      EXPECT_NE(boxes.boxes()[0].text.find(c.format), std::string::npos);
    }
  }
}

// Text the code page cannot hold is refused, naming the characters, and the record keeps
// its value; "Łódź Kraków" was once stored as "?ód? Kraków" without a word.
TEST_F(FormEntryTest, TextTheCodePageCannotHoldIsRefused) {
  constexpr int kParcel = 1;
  struct Case {
    int field;
    const char* typed;   // UTF-8
    const char* stored;  // code page 1252, or null: refused
    const char* said;    // UTF-8
  };
  const Case cases[] = {
      {kParcel, "\u0141\u00f3d\u017a Krak\u00f3w", nullptr, "PARCEL holds \u0141 and \u017a that"},
      {kParcel, "Z\u00fcrich \u20ac", "Z\xfcrich \x80", nullptr},
      {kDue, "1/28/26\u2713", nullptr, "DUE holds \u2713 that"},
  };
  rt::LocaleGuard locale('.', ',', "MM/DD/YYYY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    table->FieldPut("PARCEL", "1.-1-1");
    reset();
    test::BoxRecorder boxes;
    enter(c.field, c.typed);
    EXPECT_EQ(rt::RTrim(stored("PARCEL").string()),
              c.field == kParcel && c.stored ? c.stored : "1.-1-1");
    EXPECT_EQ(rt::DToS(stored("DUE").date()), "20250128");
    ASSERT_EQ(boxes.boxes().size(), c.stored ? 0u : 1u);
    if (c.stored) continue;
    EXPECT_EQ(boxes.boxes()[0].caption, "Invalid Entry");
    EXPECT_TRUE(boxes.boxes()[0].utf8);
    EXPECT_NE(boxes.boxes()[0].text.find(c.said), std::string::npos) << boxes.boxes()[0].text;
    EXPECT_NE(boxes.boxes()[0].text.find("The field keeps its value."), std::string::npos);
    EXPECT_EQ(form.FieldText(kParcel), "1.-1-1");
  }
}

struct NumberCase {
  char decimal, thousands;
  const char* typed;
  double stored;       // when taken
  const char* shown;   // after the entry; for a refused entry the old value
  const char* reason;  // null: taken
};

TEST_F(FormEntryTest, NumbersReadTheLocalesSeparatorsAndMustFitTheField) {
  const NumberCase cases[] = {
      {'.', ',', "1,234.50", 1234.5, "1234.50", nullptr},
      {'.', ',', "-0.75", -0.75, "-0.75", nullptr},
      {'.', ',', "1,234,567.89", 1234567.89, "1234567.89", nullptr},
      {'.', ',', "7.100", 7.1, "7.10", nullptr},  // zeros past the decimals change nothing
      {'.', ',', "", 0, "0.00", nullptr},
      {'.', ',', "2,5", 0, "12.50", "is not a number"},
      {'.', ',', "abc", 0, "12.50", "is not a number"},
      {'.', ',', "12x", 0, "12.50", "is not a number"},
      {'.', ',', "1.235", 0, "12.50", "has more decimals than the field holds (2 decimals)"},
      {'.', ',', "12345678.9", 0, "12.50", "does not fit the field (10 characters, 2 decimals)"},
      {',', '.', "2,5", 2.5, "2,50", nullptr},
      {',', '.', "1.234,5", 1234.5, "1234,50", nullptr},
      {',', '.', "2.5", 0, "12,50", "is not a number"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.decimal) + " " + c.typed);
    rt::LocaleGuard locale(c.decimal, c.thousands);
    reset();
    test::BoxRecorder boxes;
    enter(kAmount, c.typed);
    EXPECT_DOUBLE_EQ(stored("AMOUNT").number(), c.reason ? 12.5 : c.stored);
    EXPECT_EQ(form.FieldText(kAmount), c.shown);
    ASSERT_EQ(boxes.boxes().size(), c.reason ? 1u : 0u);
    if (c.reason) {
      EXPECT_NE(boxes.boxes()[0].text.find(std::string("AMOUNT: \"") + c.typed + "\" " + c.reason),
                std::string::npos)
          << boxes.boxes()[0].text;
    }
  }
}

// A negative number whose whole part is zero keeps its sign; -0.5 was once stored as 0.5.
TEST_F(FormEntryTest, NegativeFractionsKeepTheirSign) {
  rt::LocaleGuard locale;
  struct Case {
    int field;
    const char* name;
    const char* typed;
    const char* stored;  // the field's bytes
  };
  const Case cases[] = {
      {kPct, "PCT", "-0.5", "-0.5"},         {kPct, "PCT", "-0.1", "-0.1"},
      {kPct, "PCT", "-0.9", "-0.9"},         {kPctChng, "PCTCHNG", "-0.5", "  -0.5"},
      {kPctChng, "PCTCHNG", "-0", "   0.0"}, {kPctChng, "PCTCHNG", "-999.9", "-999.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.typed);
    test::BoxRecorder boxes;
    enter(c.field, c.typed);
    EXPECT_TRUE(boxes.boxes().empty());
    db::DbServer reader(file, true, true);
    EXPECT_EQ(reader.StoredText(c.name), c.stored);
    EXPECT_EQ(form.FieldText(c.field), rt::AllTrim(c.stored));
  }
}

// The refusal is a real box over the form; answered, the form goes on with the old value.
TEST_F(FormEntryTest, TheRefusalBoxIsShownAndAnswered) {
  rt::LocaleGuard locale;
  QString shownText;
  QTimer answer;  // answers the box once it stands
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shownText = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start(10);
  enter(kAmount, "ten dollars");
  EXPECT_EQ(shownText.toStdString(),
            "AMOUNT: \"ten dollars\" is not a number. The field keeps its value.");
  EXPECT_EQ(form.FieldText(kAmount), "12.50");
  enter(kAmount, "10");
  EXPECT_DOUBLE_EQ(stored("AMOUNT").number(), 10);
}

// Rules of the reader that typing cannot reach through the edit's length.
TEST(FieldInput, NumbersThatCannotBeKeptExactlyAreRefused) {
  rt::LocaleGuard locale;
  struct Case {
    gui::FieldShape field;
    const char* typed;
    bool taken;
  } cases[] = {
      {{'N', 20, 0}, "123456789012345", true},
      {{'N', 20, 0}, "1234567890123456", false},  // more digits than a double keeps
      {{'N', 20, 0}, "12,345", true},
      {{'N', 20, 0}, "1,2345", false},
      {{'N', 20, 0}, ",123", false},
      {{'N', 20, 0}, "5.", true},
      {{'N', 20, 0}, "5.5", false},  // a whole-number field
      {{'N', 5, 2}, ".75", true},
      {{'N', 4, 2}, "-.5", false},  // "-0.50" is 5 wide
      {{'N', 5, 2}, "-.5", true},
      {{'N', 4, 2}, "-1.5", false},
      {{'N', 3, 0}, "-99", true},
      {{'N', 3, 0}, "-100", false},
      {{'L', 1, 0}, "y", true},
      {{'L', 1, 0}, "maybe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(gui::readFieldInput(c.field, c.typed).ok(), c.taken)
        << gui::readFieldInput(c.field, c.typed).problem;
  }
}

}  // namespace
