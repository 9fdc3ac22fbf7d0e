// Jet's error numbers and description texts: the one table of them, and the
// error list an engine keeps (what DBEngine.Errors shows).
//
// May call: platform/ole (HRESULT). Called by every other engine file.
#pragma once

#include "platform/ole/HResult.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace daoengine {

// Jet's numbers the engine raises.
enum JetErrorNumber : int {
    kErrInvalidArgument = 3001,
    kErrTooManyTransactions = 3003,
    kErrTableExists = 3010,
    kErrObjectNotFound = 3011,
    kErrObjectExists = 3012,
    kErrNotAnIndex = 3015,
    kErrNoCurrentIndex = 3019,
    kErrUpdateWithoutEdit = 3020,
    kErrNoCurrentRecord = 3021,
    kErrDuplicateKey = 3022,
    kErrFileNotFound = 3024,
    kErrDiskFull = 3026,
    kErrInvalidLogon = 3029,
    kErrInvalidPassword = 3031,
    kErrReadOnlyObject = 3027,
    kErrNoTransaction = 3034,
    kErrDiskIo = 3043,
    kErrFileInUse = 3045,
    kErrCannotOpenDatabase = 3049,
    kErrCannotOpenFile = 3051,
    kErrTooFewParameters = 3061,
    kErrCannotExecuteSelect = 3065,
    kErrInputTableNotFound = 3078,
    kErrNotValidBookmark = 3159,
    kErrFieldTooSmall = 3163,
    kErrRecordDeleted = 3167,
    kErrDatabaseExists = 3204,
    kErrInvalidOperation = 3219,
    kErrNotSupported = 3251,
    kErrLockedByUser = 3260,
    kErrInvalidFieldType = 3259,
    kErrNoFieldDefined = 3264,
    kErrItemNotFound = 3265,
    kErrPropertyNotFound = 3270,
    kErrPrimaryKeyExists = 3283,
    kErrRequired = 3314,
    kErrZeroLength = 3315,
    kErrUnrecognizedFormat = 3343,
    kErrOpenedExclusively = 3356,
    kErrNameExists = 3367,
    kErrObjectInvalid = 3420,
    kErrConversion = 3421,
    kErrSyntaxInQuery = 3075,
    kErrNumericOverflow = 3349,
    kErrCannotOpenTable = 3008,
    kErrRelatedRecordsExist = 3200,
    kErrRelatedRecordRequired = 3201,
    kErrFieldInRelationship = 3303,
    kErrRelationNoFields = 3366,
    kErrBuiltInProperty = 3384,
    kErrRelationMismatch = 3368,
    kErrRelationDataViolates = 3379,
    kErrRelationFieldName = 3409,
    kErrRelationNoUniqueIndex = 3609,
    kErrSharedPassword = 3621,
    kErrNoInstallableIsam = 3170,
    kErrTableInUse = 3211,
    kErrFieldInIndex = 3280,
    kErrNoSuchConstraint = 3371,
    kErrNoPrimaryKeyToReference = 3373,
    kErrFieldExistsInTable = 3380,
    kErrNoSuchFieldInTable = 3381,
    kErrDdlOnLinkedTable = 3611,
    kErrCannotSetInCollection = 3268,
};

// Jet's description text of a number with its '|' places filled in order.
QString JetErrorText(int number, const QStringList &args = {});

// One entry of the engine's error list.
struct ErrorRecord {
    int number = 0;
    QString description;
    QString source;  // "DAO.Database", "DAO.Recordset", ...
};

// The error list of one engine. A failure replaces it; a success leaves it
// alone (so it describes the last failure until the next one).
class ErrorList
{
public:
    // Records the failure and returns its HRESULT (JetHResult(number)).
    HRESULT Fail(int number, const QString &source, const QString &description);
    HRESULT Fail(int number, const QString &source, const QStringList &args = {})
    {
        return Fail(number, source, JetErrorText(number, args));
    }
    const std::vector<ErrorRecord> &Items() const { return FItems; }

private:
    std::vector<ErrorRecord> FItems;
};

using ErrorListPtr = std::shared_ptr<ErrorList>;

// A failure inside the engine's lower layers (catalogue, cursor, storage):
// thrown as a value and turned into an HRESULT at the object interface.
struct JetFailure {
    int number;
    QString description;
};
[[noreturn]] void ThrowJet(int number, const QStringList &args = {});
[[noreturn]] void ThrowJetText(int number, const QString &description);

}  // namespace daoengine
