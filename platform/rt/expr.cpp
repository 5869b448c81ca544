#include "platform/rt/expr.h"

#include "platform/rt/error.h"
#include "platform/rt/expr_node.h"

namespace rt {

Expression::Expression(std::string text, std::shared_ptr<const Node> root)
    : text_(std::move(text)), root_(std::move(root)) {}

Value Expression::evaluate(const RecordContext& record) const {
  if (!root_) raise(EG_ARG, "BASE", "Expression", "no expression compiled");
  return root_->eval(record);
}

}  // namespace rt
