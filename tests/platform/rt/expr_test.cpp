/*
 * Tests compiling and evaluating expressions against one in-memory record: index keys, built-in
 * functions, operators and precedence, compile and evaluation errors, the nesting limit, and live
 * reads of the record. Record implements RecordContext and supplies a FieldResolver that maps a
 * field name, ignoring case, to its position; compileExpression resolves names through it, and
 * evaluate reads values, the record number and the deleted flag back through the RecordContext.
 * raised turns the RuntimeError of a failing compile or evaluation into its Error, so case tables
 * can compare general codes.
 */
#include "platform/rt/expr.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/strings.h"
#include "platform/rt/symbol.h"
#include "tests/platform/rt/locale_guard.h"

namespace rt {
namespace {

// One record of a small table, fields found without regard to case.
class Record : public RecordContext {
 public:
  // The resolver returns a field's position in this vector, so a field appended later gets the
  // next index; Value(x, n) gives a number with n decimals.
  std::vector<std::pair<std::string, Value>> fields = {
      {"FILEKEY", "0101-1.2              ABC"},
      {"TAXYR", "2015"},
      {"DESCCODE", "07"},
      {"EXMCODE", Value(41)},
      {"BILL_NO", Value(12.0, 0)},
      {"NAME", "Smith, Ann  "},
      {"CITY", "Albany    "},
      {"NOTE", "abcdefghij"},
      {"SWIS", "0101"},
      {"SBLKEY", "12.3-4-5"},
      {"DUE", Value(Date::fromYmd(2015, 3, 12))},
      {"PAID", Value(true)},
      {"AMOUNT", Value(1234.5, 2)},
  };
  int32_t recno = 7;
  bool isDeleted = false;

  // The returned function refers to this record, and -1 marks an unknown name, which compiling
  // reports as EG_NOVAR.
  FieldResolver resolver() const {
    return [this](std::string_view name) {
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (iequals(fields[i].first, name)) return static_cast<int>(i);
      return -1;
    };
  }
  Value fieldValue(int index) const override { return fields.at(index).second; }
  int32_t recordNumber() const override { return recno; }
  bool deleted() const override { return isDeleted; }

  // Compiles afresh on every call, so compile errors surface here as well as evaluation errors.
  Value eval(std::string_view text) const {
    return compileExpression(text, resolver()).evaluate(*this);
  }
};

// The error evaluating (and compiling) the text raises; a general code of 0 when none.
Error raised(const Record& r, const std::string& text) {
  try {
    r.eval(text);
  } catch (const RuntimeError& e) {
    return e.error();
  }
  return {};
}

// Negates each byte modulo 256: '0' (48) becomes 208, and a zero byte stays zero.
std::string descend(std::string text) {
  for (char& c : text) c = static_cast<char>(-static_cast<unsigned char>(c));
  return text;
}

TEST(Expr, KeysOfTheTables) {
  LocaleGuard locale;
  const Record r;
  struct Case {
    const char* key;
    Value want;
  } cases[] = {
      {"bill_no+0", Value(12)},
      {"filekey+\"\"", "0101-1.2              ABC"},
      {"FILEKEY+TAXYR+DESCCODE", "0101-1.2              ABC201507"},
      {"filekey+str(exmcode,5,0)", "0101-1.2              ABC   41"},
      {"FILEKEY+DESCEND(TAXYR+DESCCODE)", "0101-1.2              ABC" + descend("201507")},
      {"UPPER(NAME)", "SMITH, ANN  "},
      {"CITY+DESCEND(STR(RECNO(),6))", "Albany    " + descend("     7")},
      {"SUBSTR(NOTE,5,3)+LEFT(CITY,2)", "efgAl"},
      {"SWIS+UPPER(SBLKEY)", "010112.3-4-5"},
      {"CHR(65)+UPPER(CITY)", "AALBANY    "},
      {"FIELD->Swis + x->taxyr", "01012015"},
  };
  // Field names ignore case, FIELD-> and an alias before a name are accepted, STR(RECNO(),6) pads
  // 7 to "     7", SUBSTR counts from 1, and a zero-decimal field plus 0 keeps 0 decimals.
  for (const auto& c : cases) EXPECT_EQ(r.eval(c.key), c.want) << c.key;
  EXPECT_EQ(r.eval("bill_no+0").decimals(), 0);
}

TEST(Expr, DescendNegatesEachByte) {
  Record r;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  r.fields.emplace_back("ALLBYTES", all);
  const std::string got = r.eval("DESCEND(ALLBYTES)").string();
  ASSERT_EQ(got.size(), 256u);
  // So 1 becomes 255, while 0 and 128 map to themselves.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(got[b]), (256 - b) & 0xFF);
}

TEST(Expr, Functions) {
  LocaleGuard locale;
  const Record r;
  const Date due = Date::fromYmd(2015, 3, 12);
  struct Case {
    const char* text;
    Value want;
  } cases[] = {
      {"lower('AbC')", "abc"},
      {"AllTrim('  a  ')", "a"},
      {"trim('a  ')+'|'", "a|"},
      {"RTRIM(' a ')+'|'", " a|"},
      {"LTRIM('  a ')", "a "},
      {"STR(AMOUNT)", "      1234.50"},
      {"STR(AMOUNT,8)", "    1235"},
      {"STR(AMOUNT,9,1)", "   1234.5"},
      {"STRZERO(EXMCODE,5)", "00041"},
      {"STRZERO(-5,4)", "-005"},
      {"RIGHT(CITY,4)", "    "},
      {"SUBSTR(NOTE,-3)", "hij"},
      {"PADR(TAXYR,6,'*')", "2015**"},
      {"PADL(EXMCODE,4)", "  41"},
      {"PADC(TAXYR,8,'-')", "--2015--"},
      {"PADC('abc',2)", "ab"},
      {"CHR(65)", "A"},
      {"CHR(321)", "A"},
      {"ASC(NOTE)", Value(97)},
      {"ASC('')", Value(0)},
      {"PADR(DUE,11)", "03/12/2015 "},
      {"RECNO()", Value(7)},
      {"DELETED()", Value(false)},
      {"DTOS(DUE)", "20150312"},
      {"DTOC(DUE)", "03/12/2015"},
      {"CTOD('03/12/2015')", Value(due)},
      {"STOD('20150312')", Value(due)},
      {"VAL('12.50')", Value(12.5, 2)},
      {"IIF(PAID, 'y', 'n')", "y"},
      {"if(.not. PAID, 1/0, 2)", Value(2)},
      {"EMPTY(TAXYR)", Value(false)},
      {"EMPTY(STOD(''))", Value(true)},
      {"LEN(CITY)", Value(10)},
      {"YEAR(DUE)", Value(2015)},
      {"MONTH(DUE)", Value(3)},
      {"DAY(DUE)", Value(12)},
      {"DATE() = DATE()", Value(true)},
      {"ABS(-3)", Value(3)},
      {"INT(-3.7)", Value(-3)},
      {"ROUND(2.675, 2)", Value(2.68, 2)},
      {"SPACE(3)", "   "},
      {"REPLICATE('ab', 2)", "abab"},
      {"AT('c', NOTE)", Value(3)},
      {"TRANSFORM(1234567, '999,999,999')", "  1,234,567"},
      {"DESCEND(12)", Value(-12)},
      {"DESCEND(DUE)", Value(-due.julian())},
      {"DESCEND(PAID)", Value(false)},
  };
  // STR rounds to the width given (1234.5 in 8 places is 1235); STRZERO keeps the sign within the
  // width; CHR(321) wraps to 65; SUBSTR with a negative start counts from the end; PADC cuts a
  // longer text; a date pads as its MM/DD/YYYY text; IIF evaluates only the branch it takes, so
  // 1/0 is never reached; ROUND(2.675, 2) gives 2.68 though the nearest double lies just below
  // 2.675; DESCEND negates a number, a date's julian number or a logical.
  for (const auto& c : cases) EXPECT_EQ(r.eval(c.text), c.want) << c.text;
}

TEST(Expr, OperatorsAndPrecedence) {
  const Record r;
  struct Case {
    const char* text;
    Value want;
  } cases[] = {
      {"1 + 2 * 3", Value(7)},
      {"(1 + 2) * 3", Value(9)},
      {"-2 * -3", Value(6)},
      {"7 - 2 - 1", Value(4)},
      {"7 / 2", Value(3.5, 2)},
      {"1.5 * 2.25", Value(3.375, 3)},
      {"'ab  ' - 'cd'", "abcd  "},
      {"DUE + 1 - DUE", Value(1)},
      {"DTOS(DUE - 12)", "20150228"},
      {"EMPTY(DUE + 99999999999)", Value(true)},
      {"'abc' = 'ab'", Value(true)},
      {"'ab' = 'abc'", Value(false)},
      {"'abc' = ''", Value(true)},
      {"'abc' == 'ab'", Value(false)},
      {"'ab' == 'ab'", Value(true)},
      {"'abc' != 'ab'", Value(false)},
      {"'abc' <> 'abd'", Value(true)},
      {"'abc' # 'abd'", Value(true)},
      {"'ab' < 'abc'", Value(true)},
      {"'abc' <= 'ab'", Value(true)},
      {"'b' > 'a'", Value(true)},
      {"2 >= 2.0", Value(true)},
      {"'\xe9' > 'z'", Value(true)},
      {"'bc' $ NOTE", Value(true)},
      {"1 < 2 .AND. 2 < 1", Value(false)},
      {"1 < 2 .or. 1/0 = 1", Value(true)},
      {".T. .AND. .F. .OR. .T.", Value(true)},
      {".F. .and. .F. .or. .Y.", Value(true)},
      {"!PAID .OR. .N.", Value(false)},
      {".NOT. 1 = 2", Value(true)},
      {"!DELETED() .AND. EXMCODE = 41", Value(true)},
      {"Paid .and. exmCode > 40", Value(true)},
      {".5 + 1", Value(1.5, 1)},
      {"[it's] + \"a\"", "it'sa"},
  };
  // '=' compares only up to the right operand's length, so an empty right side always matches and
  // '!=' is its negation, while '==' needs equal texts. '-' moves the left text's trailing blanks
  // to the end; bytes compare as unsigned; .AND. binds tighter than .OR., and .OR. skips its right
  // side once the left is true; .Y. and .N. are logicals; 7/2 has 2 decimals and 1.5*2.25 has 3.
  for (const auto& c : cases) EXPECT_EQ(r.eval(c.text), c.want) << c.text;
}

TEST(Expr, CompileErrors) {
  const Record r;
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"", EG_SYNTAX},
      {"   ", EG_SYNTAX},
      {"1 +", EG_SYNTAX},
      {"(1", EG_SYNTAX},
      {"1)", EG_SYNTAX},
      {"'abc", EG_SYNTAX},
      {"PAID .xor. PAID", EG_SYNTAX},
      {"UPPER()", EG_SYNTAX},
      {"LEFT(CITY)", EG_SYNTAX},
      {"CITY CITY", EG_SYNTAX},
      {"1 ? 2", EG_SYNTAX},
      {"x->", EG_SYNTAX},
      {"NOFUNC(1)", EG_NOFUNC},
      {"nofunc(NOFIELD)", EG_NOFUNC},
      {"CITY 'x'", EG_SYNTAX},
      {"IIF(PAID, 1)", EG_SYNTAX},
      {"NOFIELD + 1", EG_NOVAR},
      {"x->nofield", EG_NOVAR},
      {"upper(", EG_SYNTAX},
  };
  // Each error's description quotes the whole text. Wrong argument counts are syntax errors, an
  // unknown function is reported before an unknown field in its arguments, and an unknown field,
  // with or without an alias, is EG_NOVAR.
  for (const auto& c : cases) {
    const Error e = raised(r, c.text);
    EXPECT_EQ(e.genCode, c.code) << c.text;
    EXPECT_NE(e.description.find(std::string("\"") + c.text + "\""), std::string::npos)
        << e.description;
  }
}

TEST(Expr, NestingBeyondTheLimitIsAnErrorNotACrash) {
  const Record r;
  for (const std::string& text : {std::string(100000, '(') + "1" + std::string(100000, ')'),
                                  std::string(100000, '-') + "1", "1" + Replicate("+1", 100000),
                                  Replicate("UPPER(", 50000) + "'a'" + std::string(50000, ')')}) {
    // Deep parentheses, chained unary minus, a long chain of additions and deeply nested calls
    // each raise EG_COMPLEXITY, while 50 levels still evaluate.
    EXPECT_EQ(raised(r, text).genCode, EG_COMPLEXITY);
  }
  EXPECT_EQ(r.eval(std::string(50, '(') + "1" + std::string(50, ')')), Value(1));
}

TEST(Expr, EvaluationErrors) {
  const Record r;
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"CITY + 1", EG_ARG},
      {"UPPER(EXMCODE)", EG_ARG},
      {"PAID .AND. 1", EG_ARG},
      {"1 = '1'", EG_ARG},
      {"YEAR(CITY)", EG_ARG},
      {"-CITY", EG_ARG},
      {"1 / 0", EG_ZERODIV},
      {"SPACE(100000)", EG_STROVERFLOW},
      {"STR(1, 5, 100000)", EG_STROVERFLOW},
      {"REPLICATE('ab', 40000)", EG_STROVERFLOW},
      {"IIF(1, 2, 3)", EG_ARG},
      {"CHR('A')", EG_ARG},
      {"ASC(65)", EG_ARG},
  };
  // Types are checked at evaluation: mixed operands, an IIF condition that is not logical, and CHR
  // or ASC given the wrong type raise EG_ARG. Results beyond the string limit, such as the 80000
  // characters from REPLICATE, raise EG_STROVERFLOW.
  for (const auto& c : cases) EXPECT_EQ(raised(r, c.text).genCode, c.code) << c.text;
  // A default-constructed Expression has nothing to evaluate and throws.
  EXPECT_THROW(Expression().evaluate(r), RuntimeError);
}

TEST(Expr, StrInKeysIgnoresTheLocale) {
  LocaleGuard locale(',', '.', "DD.MM.YYYY");
  const Record r;
  // STR and PADL write '.' whatever the locale's decimal separator, while DTOC follows the
  // locale's date format.
  EXPECT_EQ(r.eval("STR(AMOUNT,8,1)"), "  1234.5");
  EXPECT_EQ(r.eval("PADL(AMOUNT,8)"), " 1234.50");
  EXPECT_EQ(r.eval("DTOC(DUE)"), "12.03.2015");
}

// STR() and STRZERO() of a numeric field alone take the field's width and decimals; of
// anything else (a field of no fixed width, a sum, a text) as before.
TEST(Expr, StrOfANumericFieldTakesItsWidth) {
  // AMOUNT reports width 12 and every other field 10. A parenthesised field still counts as the
  // field alone, but a sum does not, so STR(AMOUNT+0) keeps the 13-character default.
  struct FixedRecord : Record {
    int fieldWidth(int index) const override {
      return fields.at(index).first == "AMOUNT" ? 12 : 10;
    }
  } fixed;
  EXPECT_EQ(fixed.eval("STR(AMOUNT)"), "     1234.50");
  EXPECT_EQ(fixed.eval("STR((amount))+CITY"), "     1234.50Albany    ");
  EXPECT_EQ(fixed.eval("STRZERO(AMOUNT)"), "000001234.50");
  EXPECT_EQ(fixed.eval("STR(AMOUNT,8)"), "    1235");
  EXPECT_EQ(fixed.eval("STR(AMOUNT+0)"), "      1234.50");
  EXPECT_EQ(raised(fixed, "STR(CITY)").genCode, EG_ARG);
  const Record plain;
  EXPECT_EQ(plain.eval("STR(AMOUNT)"), "      1234.50");
}

TEST(Expr, ReadsTheRecordAtEachEvaluation) {
  Record r;
  const Expression key = compileExpression("DELETED() .OR. RECNO() > 10", r.resolver());
  EXPECT_EQ(key.evaluate(r), Value(false));
  r.recno = 11;
  // Compiled once, the expression sees each change to the record number and deleted flag, and
  // text() returns the source unchanged.
  EXPECT_EQ(key.evaluate(r), Value(true));
  r.recno = 1;
  r.isDeleted = true;
  EXPECT_EQ(key.evaluate(r), Value(true));
  EXPECT_EQ(key.text(), "DELETED() .OR. RECNO() > 10");
}

}  // namespace
}  // namespace rt
