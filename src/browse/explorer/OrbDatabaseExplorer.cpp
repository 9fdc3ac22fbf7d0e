// The database object's record-browser windows: one window made on the
// first request and shown again for every later one.
#include "browse/explorer/OrbDatabase.h"

#include "browse/explorer/ExplorerFrame.h"
#include "browse/explorer/ExplorerWindow.h"
#include "browse/explorer/VekExplorer.h"
#include "core/VekCommonFiles.h"

TfrmExplorer *TOrbDatabase::GetExplorerWindow()
{
    TfrmExplorer *window = nullptr;
    if (!ExplorerWindows.empty()) {
        window = ExplorerWindows.front();
        window->FrameExplorer->Explorer->Clear();
        if (window->isMinimized())
            window->showNormal();
        else if (window->isHidden())
            window->show();
        window->raise();
        window->activateWindow();
    } else {
        window = new TfrmExplorer(nullptr);
        ExplorerWindows.push_back(window);
        window->show();
    }
    RefreshVisibleForms();
    return window;
}

namespace {

TVekExplorer &Prepare(TfrmExplorer &Window, const TXSLParamValues &ParamValues)
{
    TVekExplorer &browser = *Window.FrameExplorer->Explorer;
    browser.XSLParamValues().Assign(ParamValues);
    return browser;
}

} // namespace

void TOrbDatabase::ShowInExplorer(const QString &TemplateFile, const TXSLParamValues &ParamValues)
{
    Prepare(*GetExplorerWindow(), ParamValues).GenerateDocument(TemplateFile);
}

void TOrbDatabase::ShowInExplorer(const QString &TemplateFile, int RecordID, const TXSLParamValues &ParamValues)
{
    Prepare(*GetExplorerWindow(), ParamValues).GenerateDocument(TemplateFile, RecordID);
}

void TOrbDatabase::ShowInExplorer(const QString &TemplateFile, const TSearchCriteria &Filter,
                                  const TSortOrder &SortOrder, const QString &XMLTitle,
                                  const QString &XMLTemplateName, const QString &SqlDistinct,
                                  const TXSLParamValues &ParamValues)
{
    Prepare(*GetExplorerWindow(), ParamValues)
        .GenerateDocument(TemplateFile, &Filter, &SortOrder, XMLTitle, XMLTemplateName, SqlDistinct, false, 1);
}

void TOrbDatabase::ShowInExplorer(const QString &TemplateFile, const QString &RecordsetGUID,
                                  const TXSLParamValues &ParamValues, int PageNo)
{
    Prepare(*GetExplorerWindow(), ParamValues).GenerateDocument(TemplateFile, RecordsetGUID, PageNo);
}

void TOrbDatabase::FreeExplorerWindows()
{
    for (TfrmExplorer *window : ExplorerWindows)
        delete window;
    ExplorerWindows.clear();
}
