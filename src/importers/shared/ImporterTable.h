// The registration table of the importers: one row per importer with its
// number, the text of its entry in the main window's list of sources
// (empty: not offered) and its launcher. The list of sources and the Import
// dispatch both read this table; the number, not the text or the position,
// decides which importer runs.
//
// A launcher creates its importer window with the application's main window
// as owner, shows it modally and frees it in every case. The importers set
// their launchers at start-up (SetLauncher); a number without a launcher
// runs nothing.
#pragma once

#include <QString>
#include <functional>
#include <vector>

using TImporterLauncher = std::function<void()>;

struct TImporterEntry {
    int Number = 0;
    QString ListText; // empty: the importer has no entry in the list
    TImporterLauncher Launcher;
};

class TImporterTable
{
public:
    explicit TImporterTable(std::vector<TImporterEntry> entries) : FEntries(std::move(entries)) {}

    // The program's table: the eight importers, seven of them offered.
    static TImporterTable &Program();

    const std::vector<TImporterEntry> &Entries() const { return FEntries; }
    const TImporterEntry *Find(int number) const;
    void SetLauncher(int number, TImporterLauncher launcher);
    // Runs the launcher of number; false when there is none.
    bool Launch(int number) const;

private:
    std::vector<TImporterEntry> FEntries;
};

