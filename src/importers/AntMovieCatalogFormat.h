// The comma-separated export of Ant Movie Catalog: what each column of a
// line means and how its text becomes the values the importer stores.
//
// Every line is one title, but for a header line (the export's own field
// names, first line only) and empty lines, which are skipped. Columns are
// the fields of the line (CsvText); a doubled quote inside a quoted field
// stands for one quote. An export has at least 32 columns: a first line with
// fewer is another kind of file. Columns used:
//
//   1 reference number       12 directors (list)     19 web address
//   4 format                 13 producers (list)     20 synopsis
//   5 acquired from          14 country              21 notes
//   6 registration date      15 genre                28 dialog languages (list)
//   8 personal rating        16 production year      32 picture file name
//   9 original title         17 length in minutes
//  10 title                  18 actors (list)
#pragma once

#include <QString>
#include <QStringList>

namespace AntMovieCatalog {

enum TColumn {
    colReference = 1,
    colFormat = 4,
    colAcquiredFrom = 5,
    colRegistered = 6,
    colPersonalRating = 8,
    colOriginalTitle = 9,
    colTitle = 10,
    colDirectors = 12,
    colProducers = 13,
    colCountry = 14,
    colGenre = 15,
    colProductionYear = 16,
    colLength = 17,
    colActors = 18,
    colURL = 19,
    colSynopsis = 20,
    colNotes = 21,
    colLanguages = 28,
    colPicture = 32,
};

// Columns of an export's line (the picture is the last one read).
constexpr int ExportColumns = 32;

// The shape of an export, from its first non-empty line (no other line is
// needed, so a reader can decide before it reads on).
//   its number of columns (CsvText fields);
int ColumnCount(const QString &line);
//   an export's first line has at least ExportColumns of them;
inline bool IsExportFirstLine(const QString &line)
{
    return ColumnCount(line) >= ExportColumns;
}
//   a header line names the fields: its column 1 is not a whole number.
bool IsHeaderLine(const QString &line);
// A line of blanks only, skipped wherever it stands.
bool IsEmptyLine(const QString &line);

// Titles are cut to this many characters, web addresses to 255.
constexpr int TitleLength = 150;
constexpr int URLLength = 255;
// Cast items 1 to this many are leading cast (RoleType 1), later ones 2.
constexpr int LeadingCast = 5;

// The reference number: column 1 as a whole number; when it is greater
// than 0, written with at least five digits (7 gives "00007"); otherwise
// empty (no reference).
QString ReferenceNo(const QString &column);

// The registration date "YYYYMMDD" from day-month-year with dashes and the
// month as a name ("05-Mar-2004" gives "20040305"; a one-digit day is
// padded). Empty when any part is not certain: no three parts, a day that
// is not 1 to 31, a month name that is not recognised, a year that is not
// four digits.
QString RegisteredDate(const QString &column);

// Title and original title from columns 9 (original) and 10 (title), each
// cut to 150: the title is column 10, else column 9; a trailing ", The"
// moves to the front ("Matrix, The" gives "The Matrix"). The original
// title is set only when both columns are not empty.
struct TTitles {
    QString Title;
    QString OriginalTitle;
    bool HasOriginalTitle = false;
};
TTitles Titles(const QString &original, const QString &main);

// RoleType of the cast item at 1-based position i (empty items counted).
inline int CastRoleType(int i)
{
    return i <= LeadingCast ? 1 : 2;
}

// The picture's path: the import file's folder (up to and including its
// last delimiter) and the column's name, whose "\" delimiters become "/";
// empty when the name climbs out of that folder (PathInsideFolder).
QString PicturePath(const QString &importFile, const QString &column);

// One line taken apart into its columns (1-based, missing columns empty).
class TLine
{
public:
    TLine() = default;
    explicit TLine(const QString &line);
    QString Column(int n) const;
    QStringList List(int n) const;  // the items of a list column

private:
    QStringList FFields;
};

} // namespace AntMovieCatalog
