// The component-stream reader: every value of a stream, and a table's view
// setup read from it.
#include "FuzzSupport.h"

#include "browse/schema/ComponentStream.h"
#include "browse/schema/OrbDB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = vekfuzz::Bytes(data, size);
    try {
        TReader reader(bytes);
        reader.ReadSignature();
        while (!reader.AtEnd())
            reader.SkipValue();
    } catch (const Exception &) {
    }
    try {
        TReader reader(bytes);
        while (!reader.AtEnd()) {
            switch (reader.NextValue()) {
            case vaString:
            case vaLString:
            case vaWString:
            case vaUTF8String: (void)reader.ReadString(); break;
            case vaIdent: (void)reader.ReadIdent(); break;
            default: (void)reader.ReadVariant(); break;
            }
        }
    } catch (const Exception &) {
    }
    TDBTable table;
    table.Fields.Add(QStringLiteral("Title"));
    table.Fields.Add<TDBFieldLookupMultivalue>(QStringLiteral("Genre"));
    try {
        table.LoadFromStream(bytes);
    } catch (const Exception &) {
    }
    return 0;
}
