// Running an importer dialog without a screen or a user: the dialog's Start
// runs against a given target database while every message box it shows is
// recorded and answered with its default button. Used by tests and by the
// import benchmark; the dialog is never shown modally.
#pragma once

#include "platform/vcl/DialogService.h"

#include <QString>
#include <vector>

class DAODatabase;
class TImporterDialog;

struct THeadlessRun {
    // The message boxes of the run, in order (the last one is the report).
    std::vector<TMessageBoxRequest> Boxes;
    // The run committed its transaction.
    bool Succeeded = false;
    // Records counted by Start.
    int RecordCount = 0;
    // Caption of the dialog when Start returned.
    QString Caption;

    // The last message box (empty request when there was none).
    TMessageBoxRequest Report() const { return Boxes.empty() ? TMessageBoxRequest() : Boxes.back(); }
};

// Points the dialog at db and presses Start once. Exceptions that Start lets
// through reach the caller.
THeadlessRun RunImportHeadless(TImporterDialog &dialog, DAODatabase &db);
