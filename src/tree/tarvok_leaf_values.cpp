// A leaf's number decoded by its element's type.
#include "tree/tarvok_leaf_values.h"

#include "codec/tarvok_schema.h"

namespace tarvok {

namespace {
// The kind of number that a type reads.
std::optional<NumberKind> numberKind(SchemaType type) {
  switch (type) {
    case SchemaType::kUinteger:
    case SchemaType::kDate:
      return NumberKind::kUnsigned;
    case SchemaType::kInteger:
      return NumberKind::kSigned;
    case SchemaType::kFloat:
      return NumberKind::kFloat;
    // Types without a number end here, and decodeNumber then sets no value.
    default:
      return std::nullopt;
  }
}
std::optional<NumberKind> numberKind(std::int32_t type) {
  switch (type) {
    case UINT:
    case DATE:
      return NumberKind::kUnsigned;
    case INT:
      return NumberKind::kSigned;
    case FLOAT:
      return NumberKind::kFloat;
    default:
      return std::nullopt;
  }
}
}  // namespace

void decodeNumber(const Definition* definition, std::uint64_t id, std::uint64_t dataSize, LeafData& data) {
  const Schema& schema = Schema::instance();
  // With a definition at hand id goes unused; it serves only elements that the dictionary lacks.
  const SchemaRow* row = definition != nullptr ? schema.of(definition) : schema.byId(id);
  std::optional<NumberKind> kind;
  // When neither schema nor dictionary knows the element, kind stays empty and data.value is left
  // as it was.
  if (row != nullptr)
    kind = numberKind(row->type);
  else if (definition != nullptr)
    kind = numberKind(definition->type);
  // The size goes along because the number alone has lost it: one byte FF and two bytes 00 FF both
  // read as 255.
  if (kind && data.number) data.value = NumberValue{*kind, widenNumber(*kind, *data.number, dataSize)};
}

}  // namespace tarvok
