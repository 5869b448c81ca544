// The expression compiler: a tokenizer and a recursive-descent parser that builds the
// node tree, with fields and functions resolved once, here.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <span>
#include <utility>

#include "platform/rt/error.h"
#include "platform/rt/expr_functions.h"
#include "platform/rt/expr_operators.h"
#include "platform/rt/symbol.h"

namespace rt {
namespace {

using expr::NodePtr;

// Bounds both the tree depth checked in combine and the recursion counted by nested, so a deeply
// nested text raises EG_COMPLEXITY instead of exhausting the stack.
constexpr int kMaxDepth = 200;  // nesting of operators, calls and parentheses

enum class Kind { End, Literal, Name, Op };

struct Token {
  Kind kind = Kind::End;
  std::string text;  // as written; an operator in upper case
  Value value;       // a literal
  // Offset of the token's first character in the text, reported 1-based in error messages.
  std::size_t pos = 0;
};

// A node with the depth of the tree below it.
struct Parsed {
  NodePtr node;
  int depth = 1;
  // Set only by fieldNamed and kept through parentheses. combine gives -1, so STR(A + 1) is a
  // plain call while STR(A) takes the field's shape.
  int field = -1;  // the field's index where the node is a field alone
};

class Parser {
 public:
  Parser(std::string_view text, const FieldResolver& fields) : text_(text), fields_(fields) {
    advance();
  }

  NodePtr parse() {
    if (token_.kind == Kind::End) fail(EG_SYNTAX, "empty expression");
    Parsed result = orExpr();
    // Anything left after a full expression, as in "A B", is a syntax error rather than being
    // ignored.
    if (token_.kind != Kind::End) fail(EG_SYNTAX, "unexpected \"" + token_.text + "\"");
    return std::move(result.node);
  }

 private:
  [[noreturn]] void fail(int code, const std::string& what) const {
    failAt(code, what, token_.pos);
  }
  [[noreturn]] void failAt(int code, const std::string& what, std::size_t pos) const {
    raise(code, "BASE", "compileExpression",
          what + " at position " + std::to_string(pos + 1) + " in \"" + std::string(text_) + "\"");
  }

  // ---- tokens

  void advance() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    token_ = Token{};
    token_.pos = pos_;
    if (pos_ == text_.size()) return;
    const char c = text_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return name();
    // A dot starts a number only when a digit follows it, so ".5" is a number while ".T." and
    // ".AND." go to dotted.
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && digitAt(pos_ + 1)))
      return number();
    if (c == '"' || c == '\'' || c == '[') return string(c == '[' ? ']' : c);
    if (c == '.') return dotted();
    // Longer operators come before their prefixes ("==" before "=", "<=" before "<", "->" before
    // "-", "!=" before "!"), so the first match is the longest.
    for (std::string_view op : {"==", "!=", "<>", "<=", ">=", "->", "=", "#", "<", ">", "$", "+",
                                "-", "*", "/", "(", ")", ",", "!"}) {
      if (text_.substr(pos_).starts_with(op)) return setOp(op);
    }
    fail(EG_SYNTAX, std::string("unexpected character '") + c + "'");
  }

  bool digitAt(std::size_t i) const {
    return i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]));
  }

  void setOp(std::string_view op) {
    token_.kind = Kind::Op;
    token_.text = upperAscii(op);
    pos_ += op.size();
  }

  void name() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    token_.kind = Kind::Name;
    token_.text = text_.substr(start, pos_ - start);
  }

  void number() {
    const std::size_t start = pos_;
    while (digitAt(pos_)) ++pos_;
    int decimals = 0;
    if (pos_ < text_.size() && text_[pos_] == '.' && digitAt(pos_ + 1))
      for (++pos_; digitAt(pos_); ++pos_) ++decimals;
    double number = 0;
    std::from_chars(text_.data() + start, text_.data() + pos_, number);
    // Whole numbers up to the int32 maximum become integers. A decimal point or a larger value
    // gives a float, so "12.50" is a float with 2 decimals and "3000000000" is a float with 0.
    if (decimals == 0 && number <= std::numeric_limits<int32_t>::max())
      setLiteral(Value(static_cast<int32_t>(number)));
    else
      setLiteral(Value(number, decimals));
  }

  void string(char close) {
    // There is no escape: the text runs to the next closing character, which is the same quote, or
    // ']' for '['.
    const std::size_t end = text_.find(close, pos_ + 1);
    if (end == std::string_view::npos) fail(EG_SYNTAX, "unterminated string");
    const std::size_t start = pos_ + 1;
    pos_ = end + 1;
    setLiteral(std::string(text_.substr(start, end - start)));
  }

  // A literal that ends at pos_.
  void setLiteral(Value value) {
    token_.kind = Kind::Literal;
    token_.value = std::move(value);
    token_.text = text_.substr(token_.pos, pos_ - token_.pos);
  }

  // .T. .F. .Y. .N. .AND. .OR. .NOT.
  void dotted() {
    const std::size_t end = text_.find('.', pos_ + 1);
    // The word runs from this dot to the next one and is upper-cased, so ".t." and ".and." match;
    // a dot with no closing dot fails.
    const std::string word =
        end == std::string_view::npos ? "" : upperAscii(text_.substr(pos_, end - pos_ + 1));
    if (word == ".T." || word == ".Y." || word == ".F." || word == ".N.") {
      pos_ = end + 1;
      setLiteral(word == ".T." || word == ".Y.");
    } else if (word == ".AND." || word == ".OR." || word == ".NOT.") {
      setOp(word);
    } else {
      fail(EG_SYNTAX, "unexpected '.'");
    }
  }

  bool accept(std::string_view op) {
    // Only operator tokens match, so a string literal spelled like an operator is never taken as
    // one.
    if (token_.kind != Kind::Op || token_.text != op) return false;
    advance();
    return true;
  }

  void expect(std::string_view op) {
    if (!accept(op)) fail(EG_SYNTAX, "\"" + std::string(op) + "\" expected");
  }

  // ---- grammar, loosest binding first

  Parsed combine(NodePtr node, int childDepth, std::size_t pos) const {
    // Depth counts levels of the tree: in "A + B + C" the first sum is 2 deep and the second 3
    // deep. So the 200th operator in a chain raises EG_COMPLEXITY even without parentheses.
    if (childDepth >= kMaxDepth) failAt(EG_COMPLEXITY, "expression too complex", pos);
    return {std::move(node), childDepth + 1};
  }

  // .OR. and .AND.: left-associative, evaluated lazily.
  Parsed logical(const char* op, Parsed (Parser::*operand)(), NodePtr (*make)(NodePtr, NodePtr)) {
    Parsed left = (this->*operand)();
    // pos is taken before accept moves past the operator, so a complexity error points at the
    // operator itself.
    for (std::size_t pos = token_.pos; accept(op); pos = token_.pos) {
      Parsed right = (this->*operand)();
      const int depth = std::max(left.depth, right.depth);
      left = combine(make(std::move(left.node), std::move(right.node)), depth, pos);
    }
    return left;
  }

  using Operators = std::span<const std::pair<const char*, expr::BinaryFn>>;

  // One level of left-associative binary operators.
  Parsed operators(Operators ops, Parsed (Parser::*operand)()) {
    Parsed left = (this->*operand)();
    for (;;) {
      const std::size_t pos = token_.pos;
      const auto op =
          std::find_if(ops.begin(), ops.end(), [this](const auto& o) { return accept(o.first); });
      if (op == ops.end()) return left;
      Parsed right = (this->*operand)();
      const int depth = std::max(left.depth, right.depth);
      left = combine(expr::binaryNode(op->second, std::move(left.node), std::move(right.node)),
                     depth, pos);
    }
  }

  // .OR. binds loosest, followed by .AND., .NOT., relations, sums, products and unary signs; each
  // level parses the next one as its operands.
  Parsed orExpr() { return logical(".OR.", &Parser::andExpr, expr::orNode); }
  Parsed andExpr() { return logical(".AND.", &Parser::notExpr, expr::andNode); }

  Parsed notExpr() {
    const std::size_t pos = token_.pos;
    // Both spellings give the same node. The operand is another notExpr, so "!A = B" negates the
    // whole relation.
    if (accept(".NOT.") || accept("!")) {
      Parsed operand = nested([this] { return notExpr(); });
      return combine(expr::unaryNode(expr::logicalNot, std::move(operand.node)), operand.depth,
                     pos);
    }
    return relation();
  }

  Parsed relation() {
    static const std::pair<const char*, expr::BinaryFn> kOps[] = {
        {"==", expr::exactEqual},   {"=", expr::equal},    {"!=", expr::notEqual},
        {"<>", expr::notEqual},     {"#", expr::notEqual}, {"<=", expr::lessEqual},
        {">=", expr::greaterEqual}, {"<", expr::less},     {">", expr::greater},
        {"$", expr::contains}};
    // Relations are left-associative like the other levels, so A = B = C compares the logic result
    // of A = B with C.
    return operators(kOps, &Parser::sum);
  }

  Parsed sum() {
    static const std::pair<const char*, expr::BinaryFn> kOps[] = {{"+", expr::add},
                                                                  {"-", expr::subtract}};
    return operators(kOps, &Parser::product);
  }

  Parsed product() {
    static const std::pair<const char*, expr::BinaryFn> kOps[] = {{"*", expr::multiply},
                                                                  {"/", expr::divide}};
    return operators(kOps, &Parser::unary);
  }

  Parsed unary() {
    const std::size_t pos = token_.pos;
    if (accept("-")) {
      Parsed operand = nested([this] { return unary(); });
      return combine(expr::unaryNode(expr::negate, std::move(operand.node)), operand.depth, pos);
    }
    if (accept("+")) return nested([this] { return unary(); });
    return primary();
  }

  template <class F>
  Parsed nested(F parse) {
    // nesting_ counts parse recursion that tree depth does not capture, such as "((((A))))", where
    // the parentheses add no node.
    if (++nesting_ > kMaxDepth) fail(EG_COMPLEXITY, "expression too complex");
    Parsed result = parse();
    --nesting_;
    return result;
  }

  Parsed primary() {
    // The token is moved out so that a name's text and position survive advance. When it is
    // neither a literal nor a name, it is put back for accept and the error message.
    Token token = std::move(token_);
    if (token.kind == Kind::Literal) {
      advance();
      return {expr::constantNode(std::move(token.value))};
    }
    if (token.kind == Kind::Name) {
      advance();
      // In ALIAS->FIELD only the field name is resolved, through the same resolver as a plain
      // name.
      if (accept("->")) return field();  // the alias is ignored
      if (accept("(")) return call(token);
      return fieldNamed(token);
    }
    token_ = std::move(token);
    if (accept("(")) {
      Parsed inner = nested([this] { return orExpr(); });
      expect(")");
      return inner;
    }
    fail(EG_SYNTAX, token_.kind == Kind::End ? "unexpected end of expression"
                                             : "unexpected \"" + token_.text + "\"");
  }

  Parsed field() {
    if (token_.kind != Kind::Name) fail(EG_SYNTAX, "field name expected");
    Token token = std::move(token_);
    advance();
    return fieldNamed(token);
  }

  Parsed fieldNamed(const Token& token) const {
    // Without a resolver every name is unknown, so any field reference raises EG_NOVAR at the
    // name's position.
    const int index = fields_ ? fields_(token.text) : -1;
    if (index < 0) failAt(EG_NOVAR, "unknown field \"" + token.text + "\"", token.pos);
    return {expr::fieldNode(index), 1, index};
  }

  Parsed call(const Token& name) {
    const std::string upper = upperAscii(name.text);
    // IIF and IF become an Iif node so that only the chosen branch is evaluated; they take exactly
    // three arguments.
    const bool iif = upper == "IIF" || upper == "IF";  // lazy: a node of its own
    const expr::Function* fn = iif ? nullptr : expr::findFunction(upper);
    if (!iif && !fn) failAt(EG_NOFUNC, "unknown function \"" + name.text + "\"", name.pos);
    int depth = 0, field = -1;
    std::vector<NodePtr> args;
    if (!accept(")")) {
      do {
        Parsed arg = nested([this] { return orExpr(); });
        depth = std::max(depth, arg.depth);
        // Each later argument resets field, so only a call with a single field argument keeps it:
        // STR(A) is shaped, STR(A, 10) is not.
        field = args.empty() ? arg.field : -1;
        args.push_back(std::move(arg.node));
      } while (accept(","));
      expect(")");
    }
    const int min = iif ? 3 : fn->minArgs;
    const int max = iif ? 3 : fn->maxArgs;
    // Arity is checked after all arguments are parsed, so SUBSTR(A) reports "SUBSTR takes 2 to 3
    // argument(s)" at the function name.
    if (std::cmp_less(args.size(), min) || std::cmp_greater(args.size(), max))
      failAt(EG_SYNTAX,
             upper + " takes " + std::to_string(min) +
                 (max > min ? " to " + std::to_string(max) : "") + " argument(s)",
             name.pos);
    NodePtr node = iif ? expr::iifNode(std::move(args[0]), std::move(args[1]), std::move(args[2]))
                   : fn->fieldShape && field >= 0
                       ? expr::fieldShapeCallNode(fn->call, std::move(args[0]), field)
                       : expr::callNode(fn->call, std::move(args), fn->inPlace);
    // A call with no arguments has depth 0 here and so becomes 1, like a leaf.
    return combine(std::move(node), depth, name.pos);
  }

  std::string_view text_;
  // Holds a reference to the caller's resolver, which stays valid because the Parser lives only
  // inside compileExpression; text_ likewise views the caller's text.
  const FieldResolver& fields_;
  std::size_t pos_ = 0;
  Token token_;
  int nesting_ = 0;
};

}  // namespace

Expression compileExpression(std::string_view text, const FieldResolver& fields) {
  // The Expression keeps its own copy of the text, since the parser only viewed it.
  return Expression(std::string(text), Parser(text, fields).parse());
}

}  // namespace rt
