// The two DVD Profiler dialogs over their shared core.
#include "importers/F_DVDProfiler2.h"
#include "importers/F_DVDProfiler3.h"

TfrmDVDProfiler2::TfrmDVDProfiler2(QWidget *parent)
    : TDVDProfilerImporter(TDVDProfilerVersion::V2, 2, QStringLiteral("txtDVDProfiler"), parent)
{
    txtDVDProfiler = FolderEdit;
}

void TfrmDVDProfiler2::txtDVDProfilerButtonClick() { BrowseClick(txtDVDProfiler); }

TfrmDVDProfiler3::TfrmDVDProfiler3(QWidget *parent)
    : TDVDProfilerImporter(TDVDProfilerVersion::V3, 5, QStringLiteral("txtDBFolder"), parent)
{
    txtDBFolder = FolderEdit;
}

void TfrmDVDProfiler3::txtDBFolderButtonClick() { BrowseClick(txtDBFolder); }
