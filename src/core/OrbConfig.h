// The settings object of the product family. The application object makes
// it through a class reference (TConfigClass), so a product may derive its
// own settings class; this program never loads or saves the settings, so
// every value keeps its constructor value.
//
// Each setting is a field FName with a reader Name() and, where the value is
// written from outside, a setter SetName(). New settings follow the same
// pattern.
#pragma once

#include "core/FileViewerApps.h"

#include <QString>
#include <memory>

enum TVekRptUnits { uniInches, uniCentimetres, uniUnknown };

// Page margins (Left, Top, Right, Bottom), in report units.
struct TVekMargins {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

class TOrbConfig
{
public:
    TOrbConfig();
    virtual ~TOrbConfig();
    TOrbConfig(const TOrbConfig &) = delete;
    TOrbConfig &operator=(const TOrbConfig &) = delete;

    // Capitalisation.
    bool CapitalizeAuto() const { return FCapitalizeAuto; }
    void SetCapitalizeAuto(bool value); // also sets CapitalizeAutoSwitch
    bool CapitalizeIgnoreWordsUpperCase() const { return FCapitalizeIgnoreWordsUpperCase; }
    void SetCapitalizeIgnoreWordsUpperCase(bool value) { FCapitalizeIgnoreWordsUpperCase = value; }
    bool CapitalizeLowercaseOnly() const { return FCapitalizeLowercaseOnly; }
    void SetCapitalizeLowercaseOnly(bool value) { FCapitalizeLowercaseOnly = value; }
    int CapitalizeType() const { return FCapitalizeType; }
    void SetCapitalizeType(int value); // also sets CapitalizeTypeSwitch
    // '|'-separated small words left in lower case.
    const QString &DoNotCapitalize() const { return FDoNotCapitalize; }
    void SetDoNotCapitalize(const QString &value) { FDoNotCapitalize = value; }

    // Confirmations.
    bool ConfirmCancel() const { return FConfirmCancel; }
    void SetConfirmCancel(bool value) { FConfirmCancel = value; }
    bool ConfirmSave() const { return FConfirmSave; }
    void SetConfirmSave(bool value) { FConfirmSave = value; }

    // Default folders, kept without a trailing separator.
    const QString &DefaultFolderAudio() const { return FDefaultFolderAudio; }
    void SetDefaultFolderAudio(const QString &value);
    const QString &DefaultFolderFileLink() const { return FDefaultFolderFileLink; }
    void SetDefaultFolderFileLink(const QString &value);
    const QString &DefaultFolderImage() const { return FDefaultFolderImage; }
    void SetDefaultFolderImage(const QString &value);
    const QString &DefaultFolderVideo() const { return FDefaultFolderVideo; }
    void SetDefaultFolderVideo(const QString &value);

    // Reports.
    TVekMargins &DefaultMargins() { return *FDefaultMargins; }
    const TVekMargins &DefaultMargins() const { return *FDefaultMargins; }
    TVekRptUnits ReportUnits() const { return FReportUnits; }
    void SetReportUnits(TVekRptUnits value) { FReportUnits = value; }

    // Viewer programs for multimedia files ("Software\Vek\Multimedia").
    TFileViewerApps &MultimediaPlayerApps() const { return *FMultimediaPlayerApps; }

protected:
    bool FCapitalizeAuto = false;
    bool FCapitalizeIgnoreWordsUpperCase = false;
    bool FCapitalizeLowercaseOnly = false;
    int FCapitalizeType = 0;
    bool FConfirmCancel = false;
    bool FConfirmSave = false;
    QString FDefaultFolderAudio;
    QString FDefaultFolderFileLink;
    QString FDefaultFolderImage;
    QString FDefaultFolderVideo;
    std::unique_ptr<TVekMargins> FDefaultMargins;
    QString FDoNotCapitalize;
    std::unique_ptr<TFileViewerApps> FMultimediaPlayerApps;
    TVekRptUnits FReportUnits = uniUnknown;
};

// A class reference to TOrbConfig or a descendant: constructs one.
using TConfigClass = std::unique_ptr<TOrbConfig> (*)();

template <class T>
TConfigClass ConfigClass()
{
    return +[]() -> std::unique_ptr<TOrbConfig> { return std::make_unique<T>(); };
}
