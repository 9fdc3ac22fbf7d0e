// Small Windows metafiles made by the tests themselves, record by record:
// a placeable header (bounding box 0,0 to Width,Height in units of 1/Inch
// inch), the standard header, the records and the end record.
#pragma once

#include <QByteArray>
#include <QRgb>

#include <cstdint>
#include <initializer_list>
#include <vector>

class TestMetafile
{
public:
    TestMetafile(int16_t Width, int16_t Height, uint16_t Inch = 1440, bool Placeable = true)
        : FWidth(Width), FHeight(Height), FInch(Inch), FPlaceable(Placeable)
    {
        Record(0x020B, {0, 0});                                            // SETWINDOWORG y, x
        Record(0x020C, {uint16_t(Height), uint16_t(Width)});               // SETWINDOWEXT y, x
        Record(0x02FA, {5, 0, 0, 0, 0});                                   // CREATEPENINDIRECT: no pen
        Record(0x012D, {uint16_t(FObjects++)});                            // SELECTOBJECT
    }

    // Any record: its function and its 16-bit parameters.
    TestMetafile &Record(uint16_t Function, std::initializer_list<uint16_t> Params)
    {
        return Record(Function, std::vector<uint16_t>(Params));
    }
    TestMetafile &Record(uint16_t Function, const std::vector<uint16_t> &Params)
    {
        const uint32_t size = 3 + uint32_t(Params.size());
        Put32(FRecords, size);
        Put16(FRecords, Function);
        for (uint16_t p : Params)
            Put16(FRecords, p);
        if (size > FMaxRecord)
            FMaxRecord = size;
        return *this;
    }
    // A solid brush of the colour, selected.
    TestMetafile &Brush(QRgb Colour)
    {
        const uint32_t ref = uint32_t(qRed(Colour)) | uint32_t(qGreen(Colour)) << 8 | uint32_t(qBlue(Colour)) << 16;
        Record(0x02FC, {0, uint16_t(ref & 0xFFFF), uint16_t(ref >> 16), 0});  // CREATEBRUSHINDIRECT
        return Record(0x012D, {uint16_t(FObjects++)});
    }
    TestMetafile &Rectangle(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom)
    {
        return Record(0x041B, {uint16_t(Bottom), uint16_t(Right), uint16_t(Top), uint16_t(Left)});
    }
    // Text (at most a few characters) in a font Height units high, selected
    // first.
    TestMetafile &Text(int16_t X, int16_t Y, int16_t Height, const char *Face, const QByteArray &Chars)
    {
        // CREATEFONTINDIRECT: height, width, escapement, orientation, weight,
        // italic+underline, strikeout+charset, precisions, quality+pitch, face.
        QByteArray face(Face);
        face.resize(32, '\0');
        std::vector<uint16_t> params = {uint16_t(-Height), 0, 0, 0, 400, 0, 0, 0, 0};
        for (int i = 0; i < 32; i += 2)
            params.push_back(uint16_t(uint8_t(face[i]) | uint8_t(face[i + 1]) << 8));
        Record(0x02FB, params);
        Record(0x012D, {uint16_t(FObjects++)});
        QByteArray text = Chars;
        if (text.size() % 2)
            text.append('\0');
        std::vector<uint16_t> out{uint16_t(Chars.size())};
        for (int i = 0; i < text.size(); i += 2)
            out.push_back(uint16_t(uint8_t(text[i]) | uint8_t(text[i + 1]) << 8));
        out.push_back(uint16_t(Y));
        out.push_back(uint16_t(X));
        return Record(0x0521, out);  // TEXTOUT
    }

    QByteArray Bytes() const
    {
        QByteArray records = FRecords;
        Put32(records, 3);  // the end record
        Put16(records, 0);
        QByteArray out;
        if (FPlaceable) {
            Put32(out, 0x9AC6CDD7);
            Put16(out, 0);
            for (int16_t v : {int16_t(0), int16_t(0), FWidth, FHeight})
                Put16(out, uint16_t(v));
            Put16(out, FInch);
            Put32(out, 0);
            uint16_t sum = 0;
            for (int i = 0; i < 20; i += 2)
                sum ^= uint16_t(uint8_t(out[i]) | uint8_t(out[i + 1]) << 8);
            Put16(out, sum);
        }
        Put16(out, 1);
        Put16(out, 9);
        Put16(out, 0x0300);
        Put32(out, uint32_t((18 + records.size()) / 2));
        Put16(out, uint16_t(FObjects));
        Put32(out, FMaxRecord);
        Put16(out, 0);
        return out + records;
    }

private:
    static void Put16(QByteArray &b, uint16_t v)
    {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    }
    static void Put32(QByteArray &b, uint32_t v)
    {
        Put16(b, uint16_t(v & 0xFFFF));
        Put16(b, uint16_t(v >> 16));
    }

    int16_t FWidth, FHeight;
    uint16_t FInch;
    bool FPlaceable;
    QByteArray FRecords;
    uint32_t FMaxRecord = 3;
    int FObjects = 0;
};
