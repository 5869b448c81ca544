/*
 * Implements the node types of a compiled expression tree and the factories the parser uses to
 * build them. Each node evaluates its children against the RecordContext given on every call, so
 * one tree serves any number of records. appendText is the key-building path: fields, text
 * additions and in-place functions append directly, and any other node falls back to eval. .AND.,
 * .OR. and IIF evaluate lazily; calls and other operators evaluate all their operands first.
 */
#include "platform/rt/expr_node.h"

#include <array>

#include "platform/rt/error.h"
#include "platform/rt/expr_operators.h"

namespace rt {

// This is the default for nodes with no direct path. eval gives the value or raises for a wrong
// type, and only a text result is appended.
bool Expression::Node::appendText(const RecordContext& record, std::string& out) const {
  const Value value = eval(record);
  if (!value.isString()) return false;
  out += value.string();
  return true;
}

}  // namespace rt

namespace rt::expr {
namespace {

// Sizes the fixed argument array in Call::eval; callNode refuses more arguments at compile time,
// so the array cannot be overrun.
constexpr std::size_t kMaxArgs = 4;

bool condition(const Value& value, const char* op) {
  if (!value.isLogic())
    raise(EG_ARG, "BASE", op, std::string("argument error: ") + op + " needs logic values");
  return value.logic();
}

struct Constant : Expression::Node {
  Value value;
  explicit Constant(Value v) : value(std::move(v)) {}
  Value eval(const RecordContext&) const override { return value; }
};

struct Field : Expression::Node {
  int index;
  explicit Field(int i) : index(i) {}
  Value eval(const RecordContext& record) const override { return record.fieldValue(index); }
  bool appendText(const RecordContext& record, std::string& out) const override {
    return record.appendFieldText(index, out);
  }
};

struct Unary : Expression::Node {
  UnaryFn fn;
  NodePtr operand;
  Unary(UnaryFn f, NodePtr o) : fn(f), operand(std::move(o)) {}
  Value eval(const RecordContext& record) const override { return fn(operand->eval(record)); }
};

struct Binary : Expression::Node {
  BinaryFn fn;
  NodePtr left, right;
  Binary(BinaryFn f, NodePtr l, NodePtr r) : fn(f), left(std::move(l)), right(std::move(r)) {}
  Value eval(const RecordContext& record) const override {
    return fn(left->eval(record), right->eval(record));
  }
};

// Texts are appended one after the other; anything else (numbers, dates, a wrong type) is
// left to eval.
struct Add : Binary {
  Add(NodePtr l, NodePtr r) : Binary(add, std::move(l), std::move(r)) {}
  bool appendText(const RecordContext& record, std::string& out) const override {
    // If either side is not text, whatever was appended is cut off and eval decides, so a numeric
    // sum or a type error comes out just as add() gives it.
    const std::size_t start = out.size();
    if (left->appendText(record, out) && right->appendText(record, out)) return true;
    out.resize(start);
    return Node::appendText(record, out);
  }
};

// .AND. and .OR.: the right side is evaluated only when the left does not decide.
template <bool kDecidingValue>
struct Logical : Expression::Node {
  NodePtr left, right;
  Logical(NodePtr l, NodePtr r) : left(std::move(l)), right(std::move(r)) {}
  Value eval(const RecordContext& record) const override {
    const char* op = kDecidingValue ? ".OR." : ".AND.";
    // kDecidingValue is false for .AND. and true for .OR. A left operand equal to it settles the
    // result, and the right side is then neither evaluated nor type-checked.
    if (condition(left->eval(record), op) == kDecidingValue) return kDecidingValue;
    return condition(right->eval(record), op);
  }
};

struct Iif : Expression::Node {
  NodePtr test, whenTrue, whenFalse;
  Iif(NodePtr c, NodePtr t, NodePtr f)
      : test(std::move(c)), whenTrue(std::move(t)), whenFalse(std::move(f)) {}
  Value eval(const RecordContext& record) const override {
    // Only the chosen branch is evaluated, so IIF(X = 0, 0, 1 / X) never divides by zero.
    return condition(test->eval(record), "IIF") ? whenTrue->eval(record) : whenFalse->eval(record);
  }
};

struct Call : Expression::Node {
  CallFn fn;
  std::vector<NodePtr> args;
  InPlaceFn inPlace;
  Call(CallFn f, std::vector<NodePtr> a, InPlaceFn p) : fn(f), args(std::move(a)), inPlace(p) {}
  Value eval(const RecordContext& record) const override {
    std::array<Value, kMaxArgs> values;
    for (std::size_t i = 0; i < args.size(); ++i) values[i] = args[i]->eval(record);
    return fn(std::span<const Value>(values.data(), args.size()), record);
  }
  bool appendText(const RecordContext& record, std::string& out) const override {
    const std::size_t start = out.size();
    // For UPPER of a field, the field's text is appended straight into out and mapped from start
    // on, without building a separate string.
    if (inPlace && args[0]->appendText(record, out)) {
      inPlace(out, start);
      return true;
    }
    return Node::appendText(record, out);  // not text: eval gives the value or the error
  }
};

struct FieldShapeCall : Call {
  int field;
  FieldShapeCall(CallFn f, std::vector<NodePtr> a, int i)
      : Call(f, std::move(a), nullptr), field(i) {}
  Value eval(const RecordContext& record) const override {
    // Only the field argument is evaluated, while the width comes from the record. With a field 10
    // wide holding a value of 2 decimals, STR(AMOUNT) formats as STR(AMOUNT, 10, 2).
    std::array<Value, 3> values{args[0]->eval(record)};
    const int width = record.fieldWidth(field);
    // A non-numeric value, or a field with no fixed width, passes a single argument, so the
    // function applies its own defaults or raises its type error.
    const bool shaped = values[0].isNumeric() && width > 0;
    if (shaped) {
      values[1] = width;
      values[2] = values[0].decimals();
    }
    return fn(std::span<const Value>(values.data(), shaped ? 3 : 1), record);
  }
};

}  // namespace

NodePtr constantNode(Value value) {
  return std::make_unique<Constant>(std::move(value));
}
NodePtr fieldNode(int index) {
  return std::make_unique<Field>(index);
}
NodePtr unaryNode(UnaryFn fn, NodePtr operand) {
  return std::make_unique<Unary>(fn, std::move(operand));
}
NodePtr binaryNode(BinaryFn fn, NodePtr left, NodePtr right) {
  // Additions get the Add node so that key building can concatenate texts without temporaries;
  // every other operator uses the plain Binary node.
  if (fn == add) return std::make_unique<Add>(std::move(left), std::move(right));
  return std::make_unique<Binary>(fn, std::move(left), std::move(right));
}
NodePtr andNode(NodePtr left, NodePtr right) {
  return std::make_unique<Logical<false>>(std::move(left), std::move(right));
}
NodePtr orNode(NodePtr left, NodePtr right) {
  return std::make_unique<Logical<true>>(std::move(left), std::move(right));
}
NodePtr iifNode(NodePtr condition, NodePtr whenTrue, NodePtr whenFalse) {
  return std::make_unique<Iif>(std::move(condition), std::move(whenTrue), std::move(whenFalse));
}
NodePtr callNode(CallFn fn, std::vector<NodePtr> args, InPlaceFn inPlace) {
  // The parser has already checked each function's own arity; this check only bounds the node's
  // argument array.
  if (args.size() > kMaxArgs) raise(EG_LIMIT, "BASE", "compileExpression", "too many arguments");
  return std::make_unique<Call>(fn, std::move(args), inPlace);
}

NodePtr fieldShapeCallNode(CallFn fn, NodePtr fieldNode, int field) {
  std::vector<NodePtr> args;
  args.push_back(std::move(fieldNode));
  return std::make_unique<FieldShapeCall>(fn, std::move(args), field);
}

}  // namespace rt::expr
