// Import benchmark cases of the comma-separated importers: a synthetic
// Ant Movie Catalog export of n lines with every column the importer reads
// (list columns with several items, people and lookups drawn from pools so
// that most lookups find an existing row), written in the ANSI code page,
// without pictures or with a cover beside the export for every third title;
// and a DVD Collector data file of n titles.
#pragma once

#include "ImportBench.h"

#include "importers/AntMovieCatalogFormat.h"
#include "importers/CsvText.h"
#include "importers/F_AntMovieCatalog.h"
#include "importers/F_DVDCollector1.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/vcl/ButtonEdit.h"

#include <QFile>

// Builds one export line of 35 columns, joined by commas. Columns that are never set stay empty,
// so every line has the same 34 commas. Each value is derived from i, so pools repeat across lines
// and the same i always gives the same line.
inline QString SyntheticAntMovieCatalogLine(int i, bool picture = false)
{
    static const char *const formats[] = {"DVD", "Blu-ray", "VHS", "DivX"};
    static const char *const sources[] = {"Video Shop", "Online", "Gift", "Flea market"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char *const countries[] = {"USA", "France", "Japan", "Germany", "Italy", "UK"};
    static const char *const genres[] = {"Drama", "Comedy", "Western", "Science Fiction", "Documentary", "Horror"};
    static const char *const languages[] = {"English", "French", "Japanese", "German", "Italian"};
    // Names come from a pool because of k % 97 and k % 1499, so people repeat across titles and
    // the importer's person lookups mostly find an existing row; for example, k = 100 gives
    // "Firstname3 Lastname100".
    auto person = [](int k) { return QStringLiteral("Firstname%1 Lastname%2").arg(k % 97).arg(k % 1499); };
    // Takes its argument by value, so replace works on a copy. Inner quotes are doubled and the
    // whole value is wrapped: a "b" becomes "a ""b""".
    auto quote = [](QString s) { return QLatin1Char('"') + s.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"'); };

    // Starts as 35 empty strings, so each column index below can be assigned directly.
    QStringList c(35);
    c[0] = QString::number(i);
    c[3] = QString::fromLatin1(formats[i % 4]);
    c[4] = QString::fromLatin1(sources[i % 4]);
    // Gives a day, a month abbreviation and a year; i = 40 gives 1 + 12 = 13, months[4] = "May"
    // and 1995 + 10, that is "13-May-2005".
    c[5] = QStringLiteral("%1-%2-%3").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(QLatin1String(months[i % 12])).arg(1995 + i % 30);
    c[7] = QString::number(1 + i % 10);
    // The title holds a comma, so it must be quoted or the reader would split it into two columns.
    c[8] = quote(QStringLiteral("Original Title %1, The").arg(i));
    c[9] = QStringLiteral("Synthetic Title %1").arg(i);
    // Two people in one column, separated by ", ", which exercises the importer's list splitting
    // inside a quoted field.
    c[11] = quote(person(i * 7) + QStringLiteral(", ") + person(i * 7 + 3));
    c[12] = person(i * 11);
    c[13] = QString::fromLatin1(countries[i % 6]);
    c[14] = QString::fromLatin1(genres[i % 6]);
    c[15] = QString::number(1930 + i % 90);
    c[16] = QString::number(80 + i % 100);
    QStringList actors;
    // Eight actors per title, spaced 31 apart in the pool, so each line yields eight person
    // lookups.
    for (int a = 0; a < 8; ++a)
        actors << person(i * 13 + a * 31);
    c[17] = quote(actors.join(QStringLiteral(", ")));
    // The number is padded to seven digits: i = 42 gives ".../tt0000042/".
    c[18] = QStringLiteral("https://www.example.org/title/tt%1/").arg(i, 7, 10, QLatin1Char('0'));
    // Embedded quotes and commas test the doubling done by quote and the reader's handling of
    // quoted commas.
    c[19] = quote(QStringLiteral("Synopsis of synthetic title %1: a \"story\", told at some length, with commas, "
                                 "as the descriptions of a real catalogue are.").arg(i));
    // The CRLF inside the quoted notes makes this record span two physical lines of the file.
    c[20] = quote(QStringLiteral("Notes of title %1.\r\nSecond line of the notes.").arg(i));
    c[27] = quote(QString::fromLatin1(languages[i % 5]) + QStringLiteral(", ") + QString::fromLatin1(languages[(i + 1) % 5]));
    // The path is relative to the export and uses a backslash separator; it is set only for the
    // titles chosen by the caller.
    if (picture)
        c[31] = QStringLiteral("pictures\\cover%1.jpg").arg(i);
    return c.join(QLatin1Char(','));
}

// With pictures, every third title names its cover in the folder
// "pictures" beside the export.
inline TImportBenchCase AntMovieCatalogCase(bool pictures = false)
{
    // The name tells the two variants apart in the report; the lambda captures pictures by value
    // so each case keeps its own setting.
    return {pictures ? QStringLiteral("ant-movie-catalog-pictures") : QStringLiteral("ant-movie-catalog"),
            [pictures](int n, const QString &folder) -> std::unique_ptr<TImporterDialog> {
                // Written line by line: the harness's peak memory is the import's.
                const QString path = QDir(folder).filePath(QStringLiteral("export.csv"));
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot write the synthetic export");
                QStringList covers;
                // Titles are numbered from 1, so with pictures the covers go to titles 3, 6, 9 and
                // so on, and their names are collected for one batch write after the export.
                for (int i = 1; i <= n; ++i) {
                    const bool picture = pictures && i % 3 == 0;
                    if (picture)
                        covers << QStringLiteral("cover%1.jpg").arg(i);
                    // Each line is encoded to the ANSI code page and ends with CRLF; a negative
                    // write result means failure and aborts the case.
                    if (file.write(ToAnsi(SyntheticAntMovieCatalogLine(i, picture) + QStringLiteral("\r\n"))) < 0)
                        throw std::runtime_error("cannot write the synthetic export");
                }
                file.close();
                // Covers are written after the export is closed. Seeds start at 1, so the k-th
                // cover gets seed 1 + k and every cover has different bytes.
                if (pictures)
                    WriteBenchCovers(QDir(folder).filePath(QStringLiteral("pictures")), covers, 1);
                // The dialog gets only the export's path; the pictures are found relative to it.
                auto dialog = std::make_unique<TfrmAntMovieCatalog>();
                dialog->txtData->setText(path);
                return dialog;
            },
            TBenchSource::Csv, [](const QString &path) {
                // The format read decodes each line and parses it into an AntMovieCatalog::TLine,
                // which is then discarded. This times the parsing without any database writes.
                CsvText::TLineReader reader(true);
                reader.Open(path);
                QString line;
                while (reader.Next(line))
                    (void)AntMovieCatalog::TLine(line);
            }};
}

// DVD Collector: a heading line and n titles (title, a date, barcode and a
// user choice among the columns).
inline TImportBenchCase DVDCollectorCase()
{
    return {QStringLiteral("dvd-collector"), [](int n, const QString &folder) -> std::unique_ptr<TImporterDialog> {
                const QString path = QDir(folder).filePath(QStringLiteral("dvdcollector.txt"));
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot write the synthetic data file");
                // The empty fourth entry leaves the choice column blank on every fourth title (i %
                // 4 == 3).
                static const char *const choices[] = {"Shelf", "Loaned", "Wanted", ""};
                // The heading row names the eight columns; the rows below follow the same order.
                QByteArray text = "Title,Director,Released,Rating,Length,Barcode,Notes,Choice\r\n";
                for (int i = 1; i <= n; ++i) {
                    // For example, i = 10 gives "The Synthetic Feature 10, Part 2", Director 10,
                    // 11/11/1960, PG, length 90, barcode 100000010 and choice "Wanted". The "The "
                    // prefix appears only when i % 5 == 0.
                    text += ToAnsi(QStringLiteral("\"%1Synthetic Feature %2, Part %3\",Director %4,%5/%6/%7,PG,%8,%9,"
                                                  "\"A note, with a comma\",%10\r\n")
                                       .arg(i % 5 ? QString() : QStringLiteral("The "))
                                       .arg(i)
                                       .arg(1 + i % 3)
                                       .arg(i % 400)
                                       .arg(1 + i % 12)
                                       .arg(1 + i % 28)
                                       .arg(1950 + i % 70)
                                       .arg(80 + i % 90)
                                       .arg(100000000 + i)
                                       .arg(QLatin1String(choices[i % 4])));
                    // Writing and clearing the buffer once it passes 1 MiB bounds the memory used
                    // while making the source, whatever n is.
                    if (text.size() > (1 << 20)) {
                        if (file.write(text) < 0)
                            throw std::runtime_error("cannot write the synthetic data file");
                        text.clear();
                    }
                }
                // Writes the remainder smaller than 1 MiB, including just the heading when n is 0.
                if (file.write(text) < 0)
                    throw std::runtime_error("cannot write the synthetic data file");
                file.close();
                auto dialog = std::make_unique<TfrmDVDCollector1>();
                dialog->txtData->setText(path);
                return dialog;
            },
            TBenchSource::Csv, [](const QString &path) {
                // Only splits each line into fields, with no DVD Collector specific parsing, and
                // discards the result.
                CsvText::TLineReader reader(true);
                reader.Open(path);
                QString line;
                while (reader.Next(line))
                    (void)CsvText::SplitCsvFields(line);
            }};
}
