#pragma once
// Describes the values of one column: label, type letter, length and decimals.
// Column classes derive from it; the in-memory server builds plain ones.

#include <string>
#include <string_view>

#include "platform/db/servers/hyper_label.h"
#include "platform/rt/value.h"

namespace db {

class FieldSpec {
 public:
  // type: "C" character, "N" numeric, "D" date, "L" logic, "M" memo (first letter counts).
  FieldSpec(db::HyperLabel label, std::string_view type, int length, int decimals = 0);
  FieldSpec(std::string_view name, std::string_view type, int length, int decimals = 0)
      : FieldSpec(db::HyperLabel(name, std::string(name)), type, length, decimals) {}
  virtual ~FieldSpec() = default;

  const db::HyperLabel& HyperLabel() const { return label_; }
  const rt::Symbol& NameSym() const { return label_.NameSym(); }
  // The type letter, upper case; ' ' when none was given.
  char ValType() const { return type_; }
  int Length() const { return length_; }
  int Decimals() const { return decimals_; }

  // The value as text for display, as wide as the column.
  virtual std::string Transform(const rt::Value& value) const;
  // Whether the value may be stored in the column (type and width).
  virtual bool PerformValidations(const rt::Value& value) const;

 private:
  db::HyperLabel label_;
  char type_ = ' ';
  int length_ = 0;
  int decimals_ = 0;
};

}  // namespace db
