// The program block: the units' start-up steps, then the application with
// its main window until the main window closes.
#include "app/F_Main.h"
#include "app/Startup.h"
#include "browse/explorer/VekExplorer.h"
#include "browse/explorer/VekExplorerOptions.h"
#include "browse/explorer/VekFieldTree.h"
#include "browse/memo/VekRichEdit.h"
#include "browse/pages/VekXSLParser.h"
#include "controls/VekComboBox.h"
#include "controls/VekDialogService.h"
#include "controls/VekImageList.h"
#include "core/FileViewerApps.h"
#include "core/VekDates.h"
#include "core/VekFormEnh.h"
#include "core/VekSmallUnits.h"
#include "dao/DAOEngineRegistry.h"
#include "importers/CsvImporters.h"
#include "importers/JetImporters.h"
#include "importers/shared/ImporterTable.h"
#include "importers/XmlImporterLaunchers.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/MessageBoxFlags.h"

namespace {

// The units' start-up steps, in this order. A step whose unit is not built
// yet is listed with an empty body; whoever adds the unit fills it in here.
std::vector<TStartupStep> StartupSteps()
{
    return {
        // DAO layer: fill DAOOmittedParam; a failing engine-layer set-up stops
        // the start with "DAO3x: OLE (COM) initialization failed".
        {"DAO3x",
         [] {
             RegisterStandardDAOEngines();
             InstallDAOErrorSource();
         }},
        // Taskbar list object (Windows 7 or later): nothing on this platform.
        {"Taskbar", InitTaskbarUnit},
        // Shell image lists: the two system image lists.
        {"ShellImageList", InitShellImageListUnit},
        // Partial-date layout (date order and separator) from the user's locale.
        {"VekDates", InitDateFormatUnit},
        // Field tree: its list.
        {"VekFieldTree", InitFieldTreeUnit},
        // Combo box: drop-down count 16.
        {"VekComboBox", InitVekComboBoxUnit},
        // Speed button: the program-wide file viewer list, key "Software\Vek", loaded.
        {"VekSpeedButton", [] { CreateFileViewerApps(); }},
        // Rich-text memo: the picture dialog is not made yet (GIF pictures
        // are read by Qt itself).
        {"VekRichEdit", InitVekRichEditUnit},
        // Record browser: the XSL template header parser (the home page and
        // recordset list objects and the PNG picture class come with the
        // record browser itself); the display options are made when the
        // application object's short name is set; the mouse's extra buttons
        // page through a browser's history.
        {"VekExplorer",
         [] {
             CreateXSLParser();
             InitVekExplorerUnit();
         }},
        // Clear button: image list from the "CLEARBUTTON" bitmap, mask $FF00FF.
        {"VekClearButton", InitClearButtonUnit},
        // Designer: clipboard format "CF_GS_DesignedObjects".
        {"VekDesigner", InitClipboardUnit},
        // Form placement: the "ORB_DRAG_COPY" cursor as screen cursor -23.
        {"VekFormEnh", InitFormEnhUnit},
        // Importers: set the launchers of the registration table.
        {"Importers",
         [] {
             RegisterXmlImporterLaunchers(TImporterTable::Program());
             RegisterCsvImporters(TImporterTable::Program());
             RegisterJetImporters();
         }},
    };
}

} // namespace

int main(int argc, char **argv)
{
    TVclApplication qtApp(argc, argv);
    // The library's own input box and folder picker behind the dialog seam.
    TVekDialogService dialogs;
    SetDialogService(&dialogs);

    QString error;
    if (!RunStartupSteps(StartupSteps(), error)) {
        Application().MessageBox(error, QString(), MB_ICONERROR);
        return 1;
    }

    Application().Initialize();
    Application().SetTitle(QStringLiteral("Marquelle Importer"));
    Application().CreateForm(frmMain);
    // The importers download covers through the main window's client.
    SetImportHost(frmMain);
    const int result = Application().Run();
    FreeFormEnhUnit();
    FreeXSLParser();
    FreeExplorerOptions();
    DoneVekRichEditUnit();
    FreeClearButtonUnit();
    FreeFileViewerApps();
    FreeFieldTreeUnit();
    return result;
}
