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

// Pieces of crafted files that the tables of damage and of lost starts share,
// with the lines that the dump prints for them.
inline const Bytes kWebmHeader = {0x1A, 0x45, 0xDF, 0xA3, 0x87, 0x42,
                                  0x82, 0x84, 0x77, 0x65, 0x62, 0x6D};  // EBML { DocType "webm" }
inline const std::string kWebmHeaderLines = line("EBML", "master", "") + line("DocType", "string", "\"webm\"") + "\n";
inline const Bytes kSegmentId = {0x18, 0x53, 0x80, 0x67};
inline const Bytes kClusterId = {0x1F, 0x43, 0xB6, 0x75};
inline const Bytes kInfoMuxingAppA = {0x15, 0x49, 0xA9, 0x66, 0x84, 0x4D, 0x80, 0x81, 0x61};  // Info { MuxingApp "a" }
inline const std::string kInfoMuxingAppALines = line("Info", "master", "") + line("MuxingApp", "utf8", "\"a\"") + "\n";
// The path line of a crafted file's dump, which is named t.webm.
inline const std::string kTree = "[t.webm]\n\n";

}  // namespace tarvok::test
