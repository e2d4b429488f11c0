// The words of each kind of finding, made from its facts when it is printed.
#include <string_view>

#include "check/tarvok_findings.h"
#include "check/tarvok_rule_codes.h"
#include "check/tarvok_rule_words.h"
#include "codec/tarvok_element_table.h"
#include "codec/tarvok_schema.h"

namespace tarvok {

namespace {

// "a Cluster", "an EBML", "an unknown element", "an element".
std::string withArticle(const Definition* element, bool unknown) {
  // A null element has no name to give, so the caller's flag alone chooses the phrase. With an
  // element at hand, unknown is not looked at.
  if (element == nullptr) return unknown ? "an unknown element" : "an element";
  // Only the capitals A, E, I, O and U count as vowels, so EBMLVersion takes "an" and SeekHead
  // takes "a". front() needs a name of at least one character.
  const bool vowel = std::string_view("AEIOU").find(element->name.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + element->name;
}

// "a Cluster", "the Segment", "the file's top level".
std::string placeName(const Definition* container) {
  // Null stands for the top of the file and must be ruled out before the ID is read below.
  if (container == nullptr) return "the file's top level";
  return container->id == kSegmentId ? "the Segment" : withArticle(container, false);
}

// What the reader did after damage met at offset in where.
std::string afterDamage(std::uint64_t offset, const std::optional<std::uint64_t>& resume, const Definition* where) {
  // The subtraction is held at zero, since unsigned numbers would wrap. Damage at 1000 with
  // reading resumed at 1500 gives 500 bytes skipped; a resume at 900 would give 0, not a huge
  // count.
  if (resume) {
    return "reading went on at " + formatCount(*resume) + " (" + formatCount(*resume - std::min(*resume, offset)) +
           " bytes skipped)";
  }
  return where == nullptr ? "the rest of the file is lost" : "the rest of the " + where->name + " is lost";
}

// " at T" inside a Cluster, ", after T" past one.
std::string timeWords(const Finding& finding) {
  // timeNs shares its storage with detail, so it is read as a time only when kHasTime is set.
  if (!finding.time()) return "";
  return ((finding.flags & Finding::kInCluster) != 0 ? " at " : ", after ") + formatTime(finding.timeNs);
}

// The name comes from the finding's element, else from the schema row whose ID is in number, else
// it is "An element". The row may be null even when the element is known, so it is tested only
// after the element.
std::string crcWords(const Finding& finding) {
  const SchemaRow* row = Schema::instance().byId(finding.number);
  std::string words = finding.element != nullptr ? finding.element->name : row != nullptr ? row->name : "An element";
  if (finding.time()) words += " at " + formatTime(finding.timeNs);
  words += ": its CRC-32 does not match: ";
  const bool cluster = finding.element != nullptr && finding.element->id == kClusterId;
  return words + (cluster ? "its blocks' bytes changed" : "its bytes changed");
}

// Damage after which the reader read on, or its container stopped.
std::string damageWords(const Finding& finding) {
  // The order of the tests matters: a stray ID with kOther must be caught before the plain stray
  // ID. The last branch takes whatever kind is left, which from findingMessage() is kOverrun
  // without a rule.
  std::string what;
  if (finding.kind == FindingKind::kZeros) {
    what = "zero bytes in " + placeName(finding.metIn);
  } else if (finding.kind == FindingKind::kStrayId && (finding.flags & Finding::kOther) != 0) {
    what = "an element whose data holds a Cluster's head";
  } else if (finding.kind == FindingKind::kStrayId) {
    what = finding.metIn != nullptr && finding.metIn->id == kClusterId ? "an element that cannot stand in a Cluster"
                                                                       : "a stray ID in the Segment";
  } else {
    // A null holder means that the claim goes past the end of the file itself, not of an element.
    what = withArticle(finding.element, (finding.flags & Finding::kUnknownElement) != 0) + " claims more than " +
           (finding.holder == nullptr ? std::string("the file") : "its " + finding.holder->name) + " holds";
  }
  // For these kinds number is the offset where the damage was met, from which the skipped bytes
  // are counted, and metIn names what is lost when there is no resume.
  return what + timeWords(finding) + "; " + afterDamage(finding.number, finding.resume(), finding.metIn);
}

// A Cue against the Clusters and blocks it points at.
std::string cueWords(const Finding& finding) {
  // detail is a track number for the rules that use this text. For kCueTimeDiffers it is a CueTime
  // instead, so that case formats detail itself and leaves track alone.
  const std::string track = "track " + formatCount(finding.detail);
  switch (finding.rule) {
    case rule::kCueNoTrack:
      return "a CueTrack names track " + formatCount(finding.number) + ", which no TrackEntry declares";
    case rule::kCueMissesBlock:
      return "a CueRelativePosition points at " + formatCount(finding.number) + ", where no block of " + track +
             " begins: seeking to it lands amiss";
    case rule::kCueTimeDiffers:
      return "a CueTime of " + formatCount(finding.detail) + " where the block it points at has the time " +
             formatCount(finding.number) + " (in the Segment's ticks): seeking to it lands at another time";
    case rule::kCueNotKeyframe:
      return "a Cue points at the block at " + formatCount(finding.number) + " of the video " + track +
             ", which is not a keyframe: a player cannot begin decoding there";
    case rule::kCueNoBlockOfTrack:
      return "a Cue places " + track + " in the Cluster at " + formatCount(finding.number) +
             ", which holds no block of it";
    // Rule 0 comes here: SegmentBook::indexFindings() leaves the rule unset when a Cue's position
    // is not the start of a Cluster.
    default:
      return "a Cue points at " + formatCount(finding.number) +
             ", where no Cluster of its Segment begins: seeking to it fails";
  }
}

}  // namespace

std::string findingMessage(const Finding& finding) {
  // What this bit means depends on the kind. Here it tells a Cluster from a Segment and a missing
  // Duration from a missing Info; damageWords() and versionWords() read it in their own ways.
  const bool other = (finding.flags & Finding::kOther) != 0;
  // This must come before the kind is looked at: in a summary, number is a count of findings left
  // out, which the words of its kind would take for an offset or an ID.
  if ((finding.flags & Finding::kSummary) != 0)
    return formatCount(finding.number) + " more finding" + (finding.number == 1 ? "" : "s") +
           " of this kind, from here on, are left out";
  // The range rests on the order of FindingKind. A kind added between kHeader and kNotEbml goes to
  // ruleWords() without a case below.
  if (finding.kind >= FindingKind::kHeader && finding.kind <= FindingKind::kNotEbml) return ruleWords(finding);
  switch (finding.kind) {
    case FindingKind::kCrc:
      return crcWords(finding);
    case FindingKind::kCues:
      return cueWords(finding);
    case FindingKind::kSeek:
      return "the SeekHead places " +
             (finding.element != nullptr ? "the " + finding.element->name : std::string("an element")) + " at " +
             formatCount(finding.number) + ", where there is none: a player that follows it finds nothing";
    case FindingKind::kZeros:
    case FindingKind::kOverrun:
      // Inside a container that only the schema defines, the rules' words.
      return finding.rule != 0 ? ruleWords(finding) : damageWords(finding);
    case FindingKind::kStrayId:
      return damageWords(finding);
    case FindingKind::kCut:
      return "the file ends inside " + withArticle(finding.element, false) + timeWords(finding) +
             ": it was cut short at " + formatCount(finding.number) + ", and what followed is lost";
    case FindingKind::kLostStart:
      // One number serves as both count and offset: if the Segment begins at 512, the bytes 0 to
      // 511 before it are 512 bytes.
      return "the file's first " + formatCount(finding.number) + " bytes are damaged; its Segment was found at " +
             formatCount(finding.number);
    case FindingKind::kUnknownSize:
      return std::string(other ? "a Cluster" : "the Segment") +
             " is of unknown size, as a live recording's is: players cannot seek it";
    case FindingKind::kNoCues:
      return "the Segment has Clusters but no Cues: players cannot seek it quickly";
    case FindingKind::kNoDuration:
      return other ? "the Segment's Info has no Duration: players cannot show its length"
                   : "the Segment has no Info: players know neither its length nor its time scale";
    // The notes kVersion, kUnknownId, kWebm and kDoctype come here, as they lie past the range
    // tested above.
    default:
      return ruleWords(finding);
  }
  return "";
}

}  // namespace tarvok
