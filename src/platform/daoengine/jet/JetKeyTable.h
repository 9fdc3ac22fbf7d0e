// JetKeyTable: the code of every UTF-16 code unit in the General (legacy)
// sort order of Jet 4 index keys, as compact arrays. JetKeyTable.cpp is
// written by tools/make-jetkey-table.cpp from the order's code lists; only
// JetKey reads it (see JetKey.h for how a text's key is put together).
//
// Lookup: U+0000..U+00FF through Latin1Code; above, the run holding the
// code unit: the runs of block b (code units b*256..b*256+255) lie between
// BlockRun[b] and BlockRun[b + 1]; a run starts at RunFirst[i] and reaches
// to the next run's start. RunCode[i] names its code in Codes; with Counting
// set, the run's code is the code of its first code unit, the following code
// units counting the two inline bytes (big-endian) up by one each.
#pragma once

#include <cstdint>

namespace jetkey::table {

enum Kind : uint8_t {
    Ignored,        // nothing in the key (e.g. U+0000, most unassigned code points)
    Simple,         // inline bytes only
    International,  // inline bytes and accent bytes
    Unprintable,    // a code in the unprintable section (value)
    Mark,           // combining mark: value is added to the last accent byte
    Flagged,        // inline bytes, accent bytes if any, and a flag (value 2 or 3)
    Surrogate,      // computed from the code unit (JetKey.cpp)
};

struct Code {
    Kind kind;
    uint8_t inlineLength;  // 0..4
    uint8_t extraLength;   // accent bytes, 0..2
    uint8_t value;
    uint8_t bytes[6];  // the inline bytes, then the accent bytes
};

inline constexpr uint16_t Counting = 0x8000;

extern const int CodeCount;
extern const int RunCount;
extern const Code Codes[];
extern const uint16_t Latin1Code[256];
extern const uint16_t RunFirst[];
extern const uint16_t RunCode[];
extern const uint16_t BlockRun[257];

}  // namespace jetkey::table
