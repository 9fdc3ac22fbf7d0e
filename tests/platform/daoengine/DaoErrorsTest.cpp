// Jet's error table: every number the engine raises has Jet's text.
#include "platform/daoengine/DaoErrors.h"

#include <gtest/gtest.h>

using namespace daoengine;

TEST(DaoErrorsTest, EveryRaisedNumberHasItsTextAndPlacesFillInOrder)
{
    const int numbers[] = {kErrInvalidArgument, kErrTooManyTransactions, kErrTableExists, kErrObjectNotFound,
                           kErrObjectExists, kErrNotAnIndex, kErrNoCurrentIndex, kErrUpdateWithoutEdit,
                           kErrNoCurrentRecord, kErrDuplicateKey, kErrFileNotFound, kErrReadOnlyObject,
                           kErrNoTransaction, kErrFileInUse, kErrCannotOpenDatabase, kErrCannotOpenFile,
                           kErrTooFewParameters, kErrCannotExecuteSelect, kErrInputTableNotFound,
                           kErrNotValidBookmark, kErrFieldTooSmall, kErrRecordDeleted, kErrDatabaseExists,
                           kErrInvalidOperation, kErrNotSupported, kErrInvalidFieldType, kErrNoFieldDefined,
                           kErrItemNotFound, kErrPropertyNotFound, kErrPrimaryKeyExists, kErrRequired, kErrZeroLength,
                           kErrUnrecognizedFormat, kErrOpenedExclusively, kErrNameExists, kErrObjectInvalid,
                           kErrConversion, kErrSyntaxInQuery, kErrNumericOverflow, kErrCannotOpenTable,
                           3035, 3044, 3125, 3142, 3164, 3218, 3289, 3290, 3291, 3292, 3293, 3295, 3376};
    for (int n : numbers) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(JetErrorText(n).startsWith(QLatin1String("Reserved error")));
    }
    EXPECT_EQ(JetErrorText(3024, {QStringLiteral("/x/y.mdb")}), QStringLiteral("Could not find file '/x/y.mdb'."));
    EXPECT_EQ(JetErrorText(3356, {QStringLiteral("admin"), QStringLiteral("box")}),
              QStringLiteral("You attempted to open a database that is already opened exclusively by user 'admin' on "
                             "machine 'box'. Try again when the database is available."));
    EXPECT_EQ(JetErrorText(2999), QStringLiteral("Reserved error (2999); there is no message for this error."));

    ErrorList errors;
    EXPECT_EQ(errors.Fail(3021, QStringLiteral("DAO.Recordset")), JetHResult(3021));
    EXPECT_EQ(errors.Fail(3022, QStringLiteral("DAO.Recordset")), static_cast<HRESULT>(0x800A0BCEu));
    ASSERT_EQ(errors.Items().size(), 1u);
    EXPECT_EQ(errors.Items()[0].number, 3022);
}
