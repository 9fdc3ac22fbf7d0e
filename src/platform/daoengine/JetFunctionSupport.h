// What the files of Jet's SQLite functions share: the run-time errors with
// Jet's texts, reading arguments as Jet reads them, and writing results.
// Internal to JetFunctions*.cpp, JetDateFunctions.cpp, JetTextFunctions.cpp,
// JetNumberFunctions.cpp and JetFormat.cpp.
//
// May call: SQLite, platform/ole (format settings, OLE dates, Variant).
#pragma once

#include "platform/daoengine/VectorState.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <limits>
#include <sqlite3.h>

namespace jetfn {

// A Jet run-time error inside a function; its text becomes the SQLite error.
struct JetFnError {
    const char *text;
};

inline constexpr const char *kInvalidNull = "Invalid use of Null";
inline constexpr const char *kTypeMismatch = "Type mismatch";
inline constexpr const char *kOverflow = "Overflow";
inline constexpr const char *kDivByZero = "Division by zero";
inline constexpr const char *kBadArgument = "Invalid procedure call or argument";

inline bool IsNull(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }
bool AnyNull(int argc, sqlite3_value **argv);

// The text as SQLite holds it (no conversion of numbers).
QString RawText(sqlite3_value *v);
// Jet's text of a value (CStr): numbers in the settings in force, Null "".
QString TextOf(sqlite3_value *v);
// A number from text: the settings in force, then the invariant form.
bool TextToNumber(const QString &text, double &d);

// A numeric operand: integer when it is one, else double. Text is converted
// (numbers, then dates); Null is "Invalid use of Null", anything else a type
// mismatch.
struct Number {
    bool isInt = false;
    int64_t i = 0;
    double d = 0;
    double AsDouble() const { return isInt ? static_cast<double>(i) : d; }
};
Number NumberOf(sqlite3_value *v);
inline double DoubleOf(sqlite3_value *v) { return NumberOf(v).AsDouble(); }
// CLng-style rounding (half to even) with a range check ("Overflow").
int64_t RoundToInt(double d, int64_t lo, int64_t hi);
int64_t IntegerOf(sqlite3_value *v, int64_t lo = std::numeric_limits<int32_t>::min(),
                  int64_t hi = std::numeric_limits<int32_t>::max());
// A count or position: not Null, whole, not negative.
qsizetype CountOf(sqlite3_value *v);

// An OLE date from a number or a date text.
double DateOf(sqlite3_value *v);

// An OLE date split into its calendar parts, to the nearest second;
// "Overflow" outside the years 100 to 9999.
struct DateParts {
    QDate date;
    int hour = 0, minute = 0, second = 0;
};
DateParts SplitOleDate(double ole);
// The OLE date of calendar parts; "Invalid procedure call or argument"
// outside the years 100 to 9999.
double OleDateOf(const QDate &date, int hour, int minute, int second);
// The clock behind Now(), Date() and Time().
double NowOle();

void ResultText(sqlite3_context *ctx, const QString &s);
void ResultNumber(sqlite3_context *ctx, const Number &n);
// -1 for True, 0 for False, as Jet stores Booleans.
inline void ResultBool(sqlite3_context *ctx, bool b) { sqlite3_result_int(ctx, b ? -1 : 0); }

// Runs a function body; a JetFnError (or any exception) becomes the SQLite
// error of the call.
template <typename F>
void Guard(sqlite3_context *ctx, F body)
{
    ClearVectorUpperState();
    try {
        body();
    } catch (const JetFnError &e) {
        sqlite3_result_error(ctx, e.text, -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "Unexpected error", -1);
    }
}

// English day and month names, as Format and the name functions give them.
extern const char *const kMonthNames[12];
extern const char *const kDayNames[7];  // Monday first, as QDate::dayOfWeek

// One scalar function of a family, for registration.
struct FunctionDef {
    const char *name;
    int argc;  // -1: any
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
    bool deterministic;
};
int RegisterFunctions(sqlite3 *db, const FunctionDef *defs, size_t count);
template <size_t N>
int RegisterFunctions(sqlite3 *db, const FunctionDef (&defs)[N])
{
    return RegisterFunctions(db, defs, N);
}

// The families, each in its own file.
int RegisterTextFunctions(sqlite3 *db);
int RegisterDateFunctions(sqlite3 *db);
int RegisterNumberFunctions(sqlite3 *db);
int RegisterFormatFunctions(sqlite3 *db);
int RegisterAggregateFunctions(sqlite3 *db);

}  // namespace jetfn
