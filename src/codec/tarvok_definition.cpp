// Construction of dictionary entries and the header of every dump line.
#include "codec/tarvok_definition.h"

#include "codec/tarvok_vint.h"

namespace tarvok {

Definition::Definition(const char* entryName, const std::uint8_t* entryId, int idLength, std::int32_t entryType)
    : name(entryName), idBytes(entryId, entryId + idLength), type(entryType) {
  Vint vint;
  vint.assign(idBytes.data(), idLength);
  id = vint.value(false);
  char text[128];
  // The widths are minimums: EBML gets 28 spaces in front, while a name longer than 32 characters
  // is kept whole and pushes the type to the right.
  const int width = std::snprintf(text, sizeof text, "%32s(%8s):", entryName, typeName(entryType));
  line_.assign(text, width > 0 ? static_cast<std::size_t>(width) : 0);
}

void Definition::printHeader(Output& out, bool withId) const {
  if (!withId) return out.header(*this);
  // The constructor ends line_ with the colon, so it is cut off here and written again after the
  // ID, as in {0x1A45DFA3}: for EBML.
  out.write(std::string_view(line_).substr(0, line_.size() - 1));
  out.write("{0x");
  for (const std::uint8_t byte : idBytes) out.format("%02X", byte);
  out.write("}:");
}

void Definition::printHeader(std::FILE* out, bool withId) const {
  Output output(out);
  printHeader(output, withId);
}

}  // namespace tarvok
