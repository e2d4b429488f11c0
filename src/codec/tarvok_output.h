// Where the dump's text goes. Everything that prints writes through an
// Output: a buffer of its own in front of a FILE*, so that a dump of
// millions of lines costs few calls into the C library.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#if defined(__GNUC__)
#define TARVOK_PRINTF_LIKE __attribute__((format(printf, 2, 3)))
#else
#define TARVOK_PRINTF_LIKE
#endif

namespace tarvok {

class Definition;

class Output {
 public:
  // Writes to file, which must outlive the Output; the bytes reach it when
  // the buffer is full and when the Output is destroyed. With a null file
  // the text goes nowhere, unless a derived class takes it (emit()).
  explicit Output(std::FILE* file);
  virtual ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(char c) {
    if (used_ == kSize) drain();
    buffer_[used_++] = c;
  }
  void write(std::string_view text);
  // The number in decimal.
  template <class Integer>
  void number(Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  // Text formatted as printf formats it (at most 511 bytes).
  void format(const char* format, ...) TARVOK_PRINTF_LIKE;
  // The head of an element's dump line: the definition's name right-aligned
  // in 32 columns, its type's name right-aligned in 8 between parentheses,
  // and a colon. An Output for another medium may write it in a form of its
  // own.
  virtual void header(const Definition& definition);
  // The lines of diagnostics, each of which carries a record of where the
  // reader met what it tells: a report line, an unknown element's first
  // line, and its second line, which shares the first line's record. Called
  // as such a line begins. The text has no mark; an Output for another
  // medium may write one, so that its reader need not tell the lines by
  // their words.
  enum class Mark { kReport, kUnknownElement, kUnknownElementGoesOn };
  virtual void mark(Mark) {}

 protected:
  // Takes the buffered text, a piece of the dump; writes it to the file.
  virtual void emit(const char* bytes, std::size_t size);
  // Hands what the buffer holds to emit(). A derived class that emits calls
  // it in its destructor, as this one's destructor can no longer reach the
  // derived emit().
  void drain();

 private:
  static constexpr std::size_t kSize = std::size_t{64} << 10;

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace tarvok
