// Running reference numbers per prefix (A1, A2, B1, ...), kept in the table
// AutoReference (Chr text, Number long) of the product database.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class DAODatabase;

class TAutoReference
{
public:
    // One line of the list: a prefix and the NEXT number to hand out.
    struct TEntry {
        QString Chr;
        int Number = 0;
    };

    TAutoReference() = default;

    // The list, sorted case-insensitively by prefix, without duplicates.
    const std::vector<TEntry> &Number() const { return FNumber; }

    // The next number of the prefix (upper-cased with the locale's rules);
    // a new prefix starts at 1.
    int NextNumber(const QString &Chr);

    // Replaces the list with the table's rows. Reads the database it is
    // given (the application's database when given none). Never raises: a
    // bad row is skipped, any other error ends the reading quietly.
    void ReadFromDB(DAODatabase *Database);
    // Writes the list into the table inside one transaction on the database
    // it is given (the application's when given none): all rows deleted,
    // one row per non-empty prefix added. An empty list re-reads the table
    // instead. Never raises: a bad row is skipped, any other error rolls the
    // transaction back.
    void SaveToDB(DAODatabase *Database);

    // Where the application's database comes from (the application database
    // object); by default there is none.
    static void SetApplicationDatabase(std::function<DAODatabase *()> source);

private:
    // Index of Chr, or where it would go (found = false).
    size_t Find(const QString &Chr, bool &found) const;
    void Add(const QString &Chr, int number);

    std::vector<TEntry> FNumber;
};
