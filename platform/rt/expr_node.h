#pragma once
// Nodes of a compiled expression (internal to the expression compiler).

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/rt/expr.h"

namespace rt {

struct Expression::Node {
  virtual ~Node() = default;
  virtual Value eval(const RecordContext& record) const = 0;
  // Expression::appendText for this node; by default through eval.
  virtual bool appendText(const RecordContext& record, std::string& out) const;
};

namespace expr {

using NodePtr = std::unique_ptr<const Expression::Node>;
using UnaryFn = Value (*)(const Value&);
using BinaryFn = Value (*)(const Value&, const Value&);
// A function of the expression language: evaluated arguments, and the record for RECNO().
using CallFn = Value (*)(std::span<const Value> args, const RecordContext& record);
// A function of one text that maps it in place, from `from` on (UPPER), so that it is applied
// to an argument appended to a key without a copy.
using InPlaceFn = void (*)(std::string& text, std::size_t from);

NodePtr constantNode(Value value);
NodePtr fieldNode(int index);
NodePtr unaryNode(UnaryFn fn, NodePtr operand);
NodePtr binaryNode(BinaryFn fn, NodePtr left, NodePtr right);
NodePtr andNode(NodePtr left, NodePtr right);
NodePtr orNode(NodePtr left, NodePtr right);
NodePtr iifNode(NodePtr condition, NodePtr whenTrue, NodePtr whenFalse);
NodePtr callNode(CallFn fn, std::vector<NodePtr> args, InPlaceFn inPlace = nullptr);
// fn of field alone (its node), with the field's width and decimals as two more arguments where
// the field is numeric and of fixed width.
NodePtr fieldShapeCallNode(CallFn fn, NodePtr fieldNode, int field);

}  // namespace expr
}  // namespace rt
