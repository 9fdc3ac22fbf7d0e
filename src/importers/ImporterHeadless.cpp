#include "importers/ImporterHeadless.h"

#include "importers/ImporterFrame.h"
#include "platform/vcl/ScriptedDialogService.h"

THeadlessRun RunImportHeadless(TImporterDialog &dialog, DAODatabase &db)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    dialog.SetTargetDatabase(&db);
    dialog.btnStartClick();

    THeadlessRun run;
    for (const TDialogCall &call : dialogs.Calls())
        if (call.Kind == TDialogCall::MessageBox)
            run.Boxes.push_back(call.Box);
    run.Succeeded = dialog.Committed();
    run.RecordCount = dialog.RecordCount();
    run.Caption = dialog.windowTitle();
    return run;
}
