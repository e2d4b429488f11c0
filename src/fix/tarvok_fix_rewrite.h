// Masters the fix writes anew from their own children's bytes: the EBML
// header and the Info with a new version or Duration, and Tags without the
// statistics that state the old length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fix/tarvok_fix_facts.h"

namespace tarvok {

// A master's new bytes from its children's (spans of its data, which begins
// at dataStart in the input), with the child whose ID is replaced given the
// bytes replacement where it stands (or added at the end), and Voids and
// CRC-32s left out; the children at the offsets of byOffset given its
// bytes. Its CRC-32 is fresh where its old one matched, or where it had none
// and crc is asked.
std::string rebuiltMaster(std::uint64_t id, const std::string& data, std::uint64_t dataStart,
                          const std::vector<FixFacts::Child>& children, std::uint64_t replaced,
                          const std::string& replacement, bool crc,
                          const std::map<std::uint64_t, std::string>& byOffset = {});

// The Tags at tags where the fix sets another Duration: the SimpleTags of
// statistics (spans of it) left out, each Tag they stood in rewritten (or
// left out, with nothing else in it) and the Tags around them. None: copy
// it as it is; empty: leave it out. left counts the SimpleTags left out.
std::optional<std::string> tagsWithout(const FixFacts::Child& tags, const std::vector<FixFacts::Span>& statistics,
                                       const ReadRange& read, bool crc, std::size_t& left);

}  // namespace tarvok
