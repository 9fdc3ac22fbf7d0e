// The DVD Profiler v2 importer dialog (number 2): the XML export and the
// program's folder, whose IMAGES subfolder holds the covers.
#pragma once

#include "importers/DVDProfilerImporter.h"

class TfrmDVDProfiler2 : public TDVDProfilerImporter
{
    Q_OBJECT

public:
    explicit TfrmDVDProfiler2(QWidget *parent = nullptr);

    TButtonEdit *txtDVDProfiler;
    void txtDVDProfilerButtonClick();
};
