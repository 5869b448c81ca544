#pragma once
// Nodes of a compiled expression (internal to the expression compiler).

#include <memory>
#include <span>
#include <vector>

#include "platform/rt/expr.h"

namespace rt {

struct Expression::Node {
  virtual ~Node() = default;
  virtual Value eval(const RecordContext& record) const = 0;
};

namespace expr {

using NodePtr = std::unique_ptr<const Expression::Node>;
using UnaryFn = Value (*)(const Value&);
using BinaryFn = Value (*)(const Value&, const Value&);
// A function of the expression language: evaluated arguments, and the record for RECNO().
using CallFn = Value (*)(std::span<const Value> args, const RecordContext& record);

NodePtr constantNode(Value value);
NodePtr fieldNode(int index);
NodePtr unaryNode(UnaryFn fn, NodePtr operand);
NodePtr binaryNode(BinaryFn fn, NodePtr left, NodePtr right);
NodePtr andNode(NodePtr left, NodePtr right);
NodePtr orNode(NodePtr left, NodePtr right);
NodePtr iifNode(NodePtr condition, NodePtr whenTrue, NodePtr whenFalse);
NodePtr callNode(CallFn fn, std::vector<NodePtr> args);

}  // namespace expr
}  // namespace rt
