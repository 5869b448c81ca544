/*
 * Pairs a field's label with its shared, immutable FieldSpec. The name constructors build the
 * label from one text, or from a symbol and its text, and the name accessors forward to the label.
 * Nothing here requires a spec: DataServer's readers take a null one as length 0 and no
 * validation.
 */
#pragma once
// A server's field descriptor: the field's label and its FieldSpec.

#include <memory>
#include <string_view>

#include "platform/db/servers/field_spec.h"
#include "platform/db/servers/hyper_label.h"

namespace db {

class DataField {
 public:
  DataField(db::HyperLabel label, std::shared_ptr<const db::FieldSpec> spec)
      : label_(std::move(label)), spec_(std::move(spec)) {}
  DataField(std::string_view name, std::shared_ptr<const db::FieldSpec> spec)
      : DataField(db::HyperLabel(name, std::string(name)), std::move(spec)) {}
  DataField(const rt::Symbol& name, std::shared_ptr<const db::FieldSpec> spec)
      : DataField(db::HyperLabel(name, name.name()), std::move(spec)) {}

  const db::HyperLabel& HyperLabel() const { return label_; }
  const rt::Symbol& NameSym() const { return label_.NameSym(); }
  const std::string& Name() const { return label_.Name(); }
  const std::shared_ptr<const db::FieldSpec>& FieldSpec() const { return spec_; }

 private:
  db::HyperLabel label_;
  std::shared_ptr<const db::FieldSpec> spec_;
};

}  // namespace db
