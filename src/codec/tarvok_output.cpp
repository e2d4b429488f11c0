// Buffered writing of the dump's text.
#include "codec/tarvok_output.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "codec/tarvok_definition.h"

namespace tarvok {

Output::Output(std::FILE* file) : file_(file), buffer_(new char[kSize]) {}

Output::~Output() { drain(); }

// Keeps the order of the text: what is buffered goes out before a piece that does not fit. A piece
// of exactly kSize still goes through the emptied buffer; a longer one passes straight to emit().
void Output::write(std::string_view text) {
  if (text.size() > kSize - used_) {
    drain();
    if (text.size() > kSize) return emit(text.data(), text.size());  // too long to buffer
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void Output::format(const char* format, ...) {
  char text[512];
  std::va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the whole text would have had, say 600 where only 511 bytes were
  // kept, hence the bound; an error, being negative, writes nothing.
  if (length > 0) write(std::string_view(text, std::min(static_cast<std::size_t>(length), sizeof text - 1)));
}

void Output::header(const Definition& definition) { write(definition.line()); }

void Output::drain() {
  if (used_ > 0) emit(buffer_.get(), used_);
  used_ = 0;
}

void Output::emit(const char* bytes, std::size_t size) {
  if (file_ != nullptr) std::fwrite(bytes, 1, size, file_);
}

}  // namespace tarvok
