// One harness for tables of crafted files and their whole dumps, each read
// from memory and, where there are pipes, through a pipe.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "test_utils/capture.h"

namespace tarvok::test {

struct DumpCase {
  const char* name;
  Bytes bytes;
  std::string expected;
  std::string piped = "";  // the dump through a pipe where it differs
};

inline void PrintTo(const DumpCase& c, std::ostream* out) { *out << c.name; }

inline std::string dumpCaseName(const ::testing::TestParamInfo<DumpCase>& info) { return info.param.name; }

// The case's dump from memory and through a pipe.
inline void expectDumps(const DumpCase& c) {
  EXPECT_EQ(dump(c.bytes), c.expected);
#ifndef _WIN32
  EXPECT_EQ(dumpThroughPipe(c.bytes), c.piped.empty() ? c.expected : c.piped) << "through a pipe";
#endif
}

// A line of the dump: its header, then value.
inline std::string line(const char* name, const char* type, const std::string& value) {
  return header(name, type) + value + "\n";
}

}  // namespace tarvok::test
