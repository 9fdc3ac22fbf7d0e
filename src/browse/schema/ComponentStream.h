// The component-stream encoding: a byte sequence of tagged values that a
// writer emits and a reader consumes in the same order. View setups, search
// criteria, sort orders and menu files are stored with it.
//
// Tags (one byte), payloads little-endian:
//   0  vaNull        -                 end of a list; identifier "Null"; Null variant
//   1  vaList        -                 start of a list
//   2  vaInt8        1 byte signed     -128..127
//   3  vaInt16       2 bytes signed    -32768..32767 outside the 1-byte range
//   4  vaInt32       4 bytes signed    other 32-bit integers
//   5  vaExtended    10-byte x87 float Double variants
//   6  vaString      1-byte length + bytes (ANSI code page on reading)
//   7  vaIdent       1-byte length + UTF-8 bytes (cut to at most 255 bytes
//                    at a character boundary)
//   8  vaFalse       -                 Boolean False; identifier "False"
//   9  vaTrue        -                 Boolean True; identifier "True"
//  12  vaLString     4-byte length + bytes (pure ASCII longer than 255 bytes)
//  13  vaNil         -                 Empty variant; identifier "nil"
//  15  vaSingle      4-byte float
//  16  vaCurrency    8-byte integer, value * 10000
//  17  vaDate        8-byte double (OLE date)
//  18  vaWString     4-byte length in UTF-16 units + UTF-16LE
//  19  vaInt64       8 bytes signed    integers outside the 32-bit range
//                                      (an unsigned 64-bit value above the
//                                      signed range cannot be written)
//  20  vaUTF8String  4-byte byte length + UTF-8
//
// A whole object starts with the signature "TPF0". A string is written as
// UTF-8 (vaString/vaLString when ASCII, vaUTF8String otherwise) when its
// UTF-8 form is shorter than twice its UTF-16 length, else as vaWString
// (the empty string among them).
//
// Reading is bounded by the buffer: running past its end, an unknown tag or
// a length that does not fit raises EReadError (FileErrors.h), never reads
// outside; an unwritable value raises EWriteError.
#pragma once

#include "platform/ole/Exception.h"
#include "platform/ole/Variant.h"
#include "platform/win/FileErrors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

enum TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
    vaNil = 13,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};

// The 10-byte x87 extended form of a double and back (exact both ways for
// every finite double).
QByteArray DoubleToExtended(double value);
double ExtendedToDouble(const char *bytes);

// Writes at the stream's position; the buffer grows as needed.
class TWriter
{
public:
    // Writes into *stream starting at position (the end by default).
    explicit TWriter(QByteArray &stream, qsizetype position = -1);

    qsizetype Position() const { return FPos; }

    void WriteSignature();
    void WriteValue(TValueType tag);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
    void WriteInteger(int64_t value);
    void WriteString(const QString &value);
    void WriteIdent(const QString &value);
    void WriteDouble(double value);
    void WriteSingle(float value);
    void WriteCurrency(Currency value);
    void WriteDate(double oleDate);
    // "Stream write error" for array, object and other unwritable kinds.
    void WriteVariant(const Variant &value);

private:
    void Put(const void *data, qsizetype size);
    template <typename T> void PutLE(T value);

    QByteArray &FStream;
    qsizetype FPos;
};

// Reads from a byte buffer, bounded by its size.
class TReader
{
public:
    explicit TReader(const QByteArray &stream, qsizetype position = 0);

    qsizetype Position() const { return FPos; }
    // Moves back (or on) to a position within the buffer.
    void SetPosition(qsizetype position) { FPos = qBound<qsizetype>(0, position, FStream.size()); }
    bool AtEnd() const { return FPos >= FStream.size(); }

    // "Invalid stream format" unless the next four bytes are "TPF0".
    void ReadSignature();
    TValueType ReadValue();
    TValueType NextValue() const;
    // Consumes one tag; "Invalid property value" when it is another.
    void CheckValue(TValueType tag);
    void ReadListBegin() { CheckValue(vaList); }
    void ReadListEnd() { CheckValue(vaNull); }
    // Peeks for vaNull without consuming it.
    bool EndOfList() const { return NextValue() == vaNull; }
    bool ReadBoolean();
    int64_t ReadInteger();
    QString ReadString();
    QString ReadIdent();
    Variant ReadVariant();
    // Consumes one whole value, nested lists included.
    void SkipValue();

private:
    void Need(qsizetype size) const;
    template <typename T> T GetLE();
    QByteArray GetBytes(qsizetype size);
    [[noreturn]] void InvalidValue() const;

    QByteArray FStream;  // shared copy: the reader may outlive its argument
    qsizetype FPos;
};

// True when the next value of Reader is a string of any of the four kinds
// (vaString, vaLString, vaWString, vaUTF8String); nothing is consumed.
// False at the end of the buffer and before an unknown tag (the read that
// follows reports those).
bool ReaderNextIsString(const TReader &Reader);
