// Jet's error table.
#include "platform/daoengine/DaoErrors.h"

#include <algorithm>
#include <iterator>

namespace daoengine {

namespace {

struct ErrorText {
    int number;
    const char *text;
};

// Sorted by number. '|' marks a place filled from the arguments in order.
constexpr ErrorText kErrorTexts[] = {
    {3000, "Reserved error (|); there is no message for this error."},
    {3001, "Invalid argument."},
    {3003, "Could not start transaction; too many transactions already nested."},
    {3005, "'|' isn't a valid database name."},
    {3008, "The table '|' is already opened exclusively by another user, or it is already open through the user interface and cannot be manipulated programmatically."},
    {3010, "Table '|' already exists."},
    {3011, "The Microsoft Jet database engine could not find the object '|'. Make sure the object exists and that you spell its name and the path name correctly."},
    {3012, "Object '|' already exists."},
    {3015, "'|' isn't an index in this table.  Look in the Indexes collection of the TableDef object to determine the valid index names."},
    {3019, "Operation invalid without a current index."},
    {3020, "Update or CancelUpdate without AddNew or Edit."},
    {3021, "No current record."},
    {3022, "The changes you requested to the table were not successful because they would create duplicate values in the index, primary key, or relationship. Change the data in the field or fields that contain duplicate data, remove the index, or redefine the index to permit duplicate entries and try again."},
    {3024, "Could not find file '|'."},
    {3026, "Not enough space on disk."},
    {3027, "Cannot update. Database or object is read-only."},
    {3028, "Cannot start your application. The workgroup information file is missing or opened exclusively by another user."},
    {3029, "Not a valid account name or password."},
    {3030, "'|' is not a valid account name."},
    {3031, "Not a valid password."},
    {3033, "You do not have the necessary permissions to use the '|' object. Have your system administrator or the person who created this object establish the appropriate permissions for you."},
    {3034, "You tried to commit or roll back a transaction without first beginning a transaction."},
    {3035, "System resource exceeded."},
    {3043, "Disk or network error."},
    {3044, "'|' isn't a valid path. Make sure that the path name is spelled correctly and that you are connected to the server on which the file resides."},
    {3045, "Could not use '|'; file already in use."},
    {3049, "Cannot open database '|'. It may not be a database that your application recognizes, or the file may be corrupt."},
    {3051, "The Microsoft Jet database engine cannot open the file '|'. It is already opened exclusively by another user, or you need permission to view its data."},
    {3059, "Operation canceled by user."},
    {3061, "Too few parameters. Expected |."},
    {3065, "Cannot execute a select query."},
    {3073, "Operation must use an updatable query."},
    {3075, "Syntax error (missing operator) in query expression '|'."},
    {3078, "The Microsoft Jet database engine cannot find the input table or query '|'. Make sure it exists and that its name is spelled correctly."},
    {3079, "The specified field '|' could refer to more than one table listed in the FROM clause of your SQL statement."},
    {3085, "Undefined function '|' in expression."},
    {3095, "Cannot have aggregate function in expression (|)."},
    {3103, "Circular reference caused by '|'."},
    {3125, "'|' isn't a valid name. Make sure that it doesn't include invalid characters or punctuation and that it isn't too long."},
    {3127, "The INSERT INTO statement contains the following unknown field name: '|'. Make sure you have typed the name correctly, and try the operation again."},
    {3142, "Characters found after end of SQL statement."},
    {3159, "Not a valid bookmark."},
    {3163, "The field is too small to accept the amount of data you attempted to add. Try inserting or pasting less data."},
    {3164, "Field cannot be updated."},
    {3167, "Record is deleted."},
    {3170, "Could not find installable ISAM."},
    {3192, "Could not find output table '|'."},
    {3200, "The record cannot be deleted or changed because table '|' includes related records."},
    {3201, "You cannot add or change a record because a related record is required in table '|'."},
    {3204, "Database already exists."},
    {3211, "The database engine could not lock table '|' because it is already in use by another person or process."},
    {3218, "Could not update; currently locked."},
    {3219, "Invalid operation."},
    {3251, "Operation is not supported for this type of object."},
    {3259, "Invalid field data type."},
    {3260, "Couldn't update; currently locked by user '|' on machine '|'."},
    {3264, "No field defined--cannot append TableDef or Index."},
    {3265, "Item not found in this collection."},
    {3268, "Cannot set this property once the object is part of a collection."},
    {3270, "Property not found."},
    {3280, "Cannot delete a field that is part of an index or is needed by the system."},
    {3283, "Primary key already exists."},
    {3289, "Syntax error in CONSTRAINT clause."},
    {3290, "Syntax error in CREATE TABLE statement."},
    {3291, "Syntax error in CREATE INDEX statement."},
    {3292, "Syntax error in field definition."},
    {3293, "Syntax error in ALTER TABLE statement."},
    {3295, "Syntax error in DROP TABLE or DROP INDEX."},
    {3303, "Cannot delete this field. It is part of one or more relationships."},
    {3304, "You must enter a personal identifier (PID) consisting of at least four and no more than 20 characters and digits."},
    {3306, "You have written a subquery that can return more than one field without using the EXISTS reserved word in the main query's FROM clause. Revise the SELECT statement of the subquery to request only one field."},
    {3307, "The number of columns in the two selected tables or queries of a union query do not match."},
    {3314, "The field '|' cannot contain a Null value because the Required property for this field is set to True. Enter a value in this field."},
    {3315, "Field '|' cannot be a zero-length string."},
    {3316, "|"},
    {3317, "One or more values are prohibited by the validation rule '|' set for '|'. Enter a value that the expression for this field can accept."},
    {3343, "Unrecognized database format '|'."},
    {3346, "Number of query values and destination fields are not the same."},
    {3349, "Numeric field overflow."},
    {3356, "You attempted to open a database that is already opened exclusively by user '|' on machine '|'. Try again when the database is available."},
    {3360, "Query is too complex."},
    {3366, "Cannot append a relation with no fields defined."},
    {3367, "Cannot append. An object with that name already exists in the collection."},
    {3368, "Relationship must be on the same number of fields with the same data types."},
    {3371, "Cannot find table or constraint."},
    {3373, "Cannot create relationship. Referenced table '|' does not have a primary key."},
    {3376, "Table '|' does not exist."},
    {3379, "Cannot create relationships to enforce referential integrity. Existing data in table '|' violates referential integrity rules with related table '|'."},
    {3380, "Field '|' already exists in table '|'."},
    {3381, "There is no field named '|' in table '|'."},
    {3384, "Cannot delete a built-in property."},
    {3390, "Account name already exists."},
    {3409, "Invalid field name '|' in definition of index or relationship."},
    {3420, "Object invalid or no longer set."},
    {3421, "Data type conversion error."},
    {3464, "Data type mismatch in criteria expression."},
    {3609, "No unique index found for the referenced field of the primary table."},
    {3611, "Cannot execute data definition statements on linked data sources."},
    {3621, "Cannot change password on a shared open database."},
};

}  // namespace

QString JetErrorText(int number, const QStringList &args)
{
    const auto *end = std::end(kErrorTexts);
    const auto *it = std::lower_bound(std::begin(kErrorTexts), end, number,
                                      [](const ErrorText &e, int n) { return e.number < n; });
    if (it == end || it->number != number)
        return JetErrorText(3000, {QString::number(number)});
    const QString text = QString::fromUtf8(it->text);
    QString out;
    qsizetype next = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('|'))
            out += next < args.size() ? args[next++] : QString();
        else
            out += c;
    }
    return out;
}

HRESULT ErrorList::Fail(int number, const QString &source, const QString &description)
{
    FItems.clear();
    FItems.push_back(ErrorRecord{number, description, source});
    return JetHResult(number);
}

void ThrowJet(int number, const QStringList &args)
{
    throw JetFailure{number, JetErrorText(number, args)};
}

void ThrowJetText(int number, const QString &description)
{
    throw JetFailure{number, description};
}

}  // namespace daoengine
