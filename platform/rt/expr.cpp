/*
 * Checks that an expression was compiled before handing evaluation or text appending to its root
 * node, and gives records a default text append that goes through fieldValue.
 */
#include "platform/rt/expr.h"

#include "platform/rt/error.h"
#include "platform/rt/expr_node.h"

namespace rt {

Expression::Expression(std::string text, std::shared_ptr<const Node> root)
    : text_(std::move(text)), root_(std::move(root)) {}

Value Expression::evaluate(const RecordContext& record) const {
  // A default-constructed Expression has no root, so both entry points raise EG_ARG instead of
  // dereferencing it.
  if (!root_) raise(EG_ARG, "BASE", "Expression", "no expression compiled");
  return root_->eval(record);
}

bool Expression::appendText(const RecordContext& record, std::string& out) const {
  if (!root_) raise(EG_ARG, "BASE", "Expression", "no expression compiled");
  return root_->appendText(record, out);
}

bool RecordContext::appendFieldText(int index, std::string& out) const {
  const Value value = fieldValue(index);
  if (!value.isString()) return false;
  out += value.string();
  return true;
}

}  // namespace rt
