#pragma once
// Compiles xBase expressions (index keys, FOR conditions, filter texts) into evaluators
// over one record.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rt/value.h"

namespace rt {

// The record an expression reads: fields by the index the resolver gave at compile time.
class RecordContext {
 public:
  virtual ~RecordContext() = default;
  virtual Value fieldValue(int index) const = 0;
  // Appends the field's value when it is text; false (nothing appended) when it is not.
  virtual bool appendFieldText(int index, std::string& out) const;
  // The width of a field of fixed width (STR() of a numeric field takes it); 0 where none.
  virtual int fieldWidth(int /*index*/) const { return 0; }
  virtual int32_t recordNumber() const = 0;
  virtual bool deleted() const { return false; }
};

// Maps a field name (any letter case) to its index, or -1 when there is no such field.
using FieldResolver = std::function<int(std::string_view name)>;

class Expression {
 public:
  struct Node;
  Expression() = default;
  Expression(std::string text, std::shared_ptr<const Node> root);

  const std::string& text() const { return text_; }
  bool valid() const { return root_ != nullptr; }
  Value evaluate(const RecordContext& record) const;  // raises when not valid()
  // Appends the value when it is text, as evaluate gives it, without making a string of each
  // part (fields, "+" of texts, UPPER); false, out as it was, when the value is not text.
  bool appendText(const RecordContext& record, std::string& out) const;

 private:
  std::string text_;
  std::shared_ptr<const Node> root_;
};

// Raises RuntimeError (EG_SYNTAX for bad syntax or a blank text, EG_NOFUNC for an unknown
// function, EG_NOVAR for an unknown field, EG_COMPLEXITY for nesting too deep) with the text
// in the description. Evaluation raises EG_ARG for operands of the wrong type, EG_ZERODIV
// and EG_STROVERFLOW. Numbers in STR() and STRZERO() always use "." so that keys do not
// depend on the user's locale; of a numeric field alone they take the field's width and
// decimals.
Expression compileExpression(std::string_view text, const FieldResolver& fields);

}  // namespace rt
