// The design properties Jet keeps for a table and its columns in the
// LvProp field of its MSysObjects row (Required, AllowZeroLength,
// DefaultValue, Description, ValidationRule, ValidationText and Access's
// own): a bounded reader of that format.
//
// May call: JetPages (text), platform/ole (Variant).
//
// Format: "KKD\0" (Jet 3) or "MR2\0" (Jet 4), then blocks, each 4 length
// (the block's, with these bytes) and 2 kind. Kind 0x80 lists the property
// names (2 byte length, the name). Kinds 0x00 (the table) and 0x01 (a
// column) hold values: 4 length, 2 name length, the column's name, then
// entries of 2 length (the entry's, with these bytes), 1 flags, 1 type (a
// column type code), 2 index into the names, 2 value length, the value.
// The table's block has no name (Jet 4 files written by Access: a name
// length of 0). Access writes the rules of a column (Required and
// AllowZeroLength Booleans of one byte, 0 or 1; DefaultValue,
// ValidationRule and ValidationText memo texts, type 12) with flags 1, the
// others with flags 0; texts are UTF-16LE.
#pragma once

#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

class JetPages;

struct JetProperty {
    QString name;
    Variant value;  // Booleans VT_BOOL, numbers their kind, texts VT_BSTR, others bytes
    uint8_t type = 0;   // the column type code it is kept as; 0: from the value
    uint8_t flags = 0;
    QByteArray raw;     // its bytes as read (written back as they are); empty for a new value
};

struct JetPropertySets {
    QList<JetProperty> object;                             // the table's own
    QList<QPair<QString, QList<JetProperty>>> columns;    // by column name
};

// Reads a property blob; false (and *why) when it is not one or is cut
// short. Names and texts decode through `pages` (the file's text rules).
bool ReadJetProperties(const QByteArray &blob, const JetPages &pages, JetPropertySets *out, QString *why);
// The same for a Jet 4 file (its texts UTF-16LE or compressed).
bool ReadJet4Properties(const QByteArray &blob, JetPropertySets *out, QString *why);

// The Jet 4 property blob of the sets ("MR2\0", the names, the table's
// block, a block per column that has properties); empty when there are no
// properties at all. A property read keeps its bytes; a new one is encoded
// from its value (type 0: the kind of the value). False (and *why) when a
// name or value is longer than the format's 16-bit lengths can hold.
bool WriteJetProperties(const JetPropertySets &sets, QByteArray *blob, QString *why);
