// JetFault: the kinds of failure of a write to a Jet 4 file, as its callers
// tell them apart (a refusal the user caused, or a file that cannot take
// the change).
#pragma once

enum class JetFault {
    None,
    Value,      // a value the column cannot hold
    Duplicate,  // a unique index holds the key already
    Required,   // a required index column is Null
    Damaged,    // a structure of the file does not hold
    Full,       // the file cannot grow (2 GiB) or be written
};
