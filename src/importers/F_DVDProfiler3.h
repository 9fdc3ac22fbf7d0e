// The DVD Profiler v3 importer dialog (number 5): the XML export and the
// folder of the cover pictures; a missing cover is noted in the debug log.
#pragma once

#include "importers/DVDProfilerImporter.h"

class TfrmDVDProfiler3 : public TDVDProfilerImporter
{
    Q_OBJECT

public:
    explicit TfrmDVDProfiler3(QWidget *parent = nullptr);

    TButtonEdit *txtDBFolder;
    void txtDBFolderButtonClick();
};
