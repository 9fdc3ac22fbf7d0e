// Jet's scalar functions and operators as SQLite functions (prefix jet_),
// called by the SQL that TranslateJetSql emits. RegisterJetFunctions (in
// JetSql.h) registers them together with JETTEXT and LIKE.
//
// May call: SQLite, platform/ole (format settings, OLE dates).
//
//   jet_concat(a, b)        a & b: Null counts as "", Null & Null is Null
//   jet_add(a, b)           a + b: text + text concatenates, else numeric
//                           addition (text converted, else "Type mismatch");
//                           Null propagates
//   jet_div(a, b)           a / b as a double; "Division by zero"
//   jet_intdiv(a, b)        a \ b: both rounded to integers, truncated
//   jet_mod(a, b)           a Mod b: both rounded, sign of a
//   jet_pow(a, b)           a ^ b
//   jet_left(s, n), jet_right(s, n), jet_mid(s, start[, len]), jet_len(s)
//   jet_trim/ltrim/rtrim(s) spaces only, as Jet's Trim
//   jet_ucase(s), jet_lcase(s), jet_nz(v[, d]), jet_val(s), jet_isnull(v)
//   jet_cstr, jet_clng, jet_cint, jet_cdbl, jet_int, jet_fix
//   jet_instr([start,] s1, s2[, compare])   compare 0 binary, else text
//   jet_format(v[, fmt])    named formats and custom date/number patterns
//   jet_year/month/day/hour/minute/second(d), jet_now(), jet_date()
// Text functions of a Null give Null; positions are UTF-16 code units.
// Errors are reported as SQLite function errors with Jet's texts:
// "Invalid use of Null", "Type mismatch", "Overflow", "Division by zero",
// "Invalid procedure call or argument".
#pragma once

#include <QString>
#include <functional>

struct sqlite3;

// Registers the jet_* functions only; returns the SQLite result code.
int RegisterJetScalarFunctions(sqlite3 *db);

// The clock behind jet_now()/jet_date(): an OLE date of local time.
// An empty function restores the system clock (tests set a fixed one).
void SetJetClock(std::function<double()> clock);

// Jet's error number for the text of an SQLite function error raised by a
// jet_* function (or by LIKE), 0 for any other text: "Invalid use of Null" 94,
// "Type mismatch" 13, "Overflow" 6, "Division by zero" 11, "Invalid
// procedure call or argument" 5, "Pattern string too long." 3075.
int JetErrorOfFunctionMessage(const QString &sqliteMessage);

// Jet's Format(value, format) on an OLE date or number; exposed for reuse.
QString JetFormatDate(double oleDate, const QString &format);
QString JetFormatNumber(double value, const QString &format);
