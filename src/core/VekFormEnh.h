// TVekFormEnh: the placement component a form carries. When the form is
// shown it is centred on its monitor's work area (or on the main window),
// given its default size in pixels or in percent of the work area, kept
// inside the work area, limited to its size constraints, and optionally
// given the position, size and window state saved under
// HKEY_CURRENT_USER RegistryKey\<form's object name> when it last closed.
// The arithmetic is ComputePlacement (VekPlacement.h); this class gathers
// its inputs from Qt and applies the result.
//
// Lifecycle: construct with the form as owner, set the properties, call
// Loaded() (done at the first show otherwise). Placement runs at every
// show; the window state is applied at the first activation; the placement
// is saved at every accepted close when SavePosition or SaveSize is on.
#pragma once

#include "core/VekPlacement.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

class TVekFormEnh : public QObject
{
    Q_OBJECT
public:
    explicit TVekFormEnh(QWidget *form);
    ~TVekFormEnh() override;

    QWidget *Form() const { return FForm; }

    bool AllowMaximized() const { return FSettings.AllowMaximized; }
    void SetAllowMaximized(bool v) { FSettings.AllowMaximized = v; }
    bool AllowMinimized() const { return FSettings.AllowMinimized; }
    void SetAllowMinimized(bool v) { FSettings.AllowMinimized = v; }
    TDefaultPosition DefPosition() const { return FSettings.DefPosition; }
    void SetDefPosition(TDefaultPosition v) { FSettings.DefPosition = v; }
    bool DefWinSizePercent() const { return FSettings.DefWinSizePercent; }
    void SetDefWinSizePercent(bool v) { FSettings.DefWinSizePercent = v; }
    int DefWinSizeX() const { return FSettings.DefWinSizeX; }
    void SetDefWinSizeX(int v) { FSettings.DefWinSizeX = v; }
    int DefWinSizeXMax() const { return FSettings.DefWinSizeXMax; }
    void SetDefWinSizeXMax(int v) { FSettings.DefWinSizeXMax = v; }
    int DefWinSizeY() const { return FSettings.DefWinSizeY; }
    void SetDefWinSizeY(int v) { FSettings.DefWinSizeY = v; }
    int DefWinSizeYMax() const { return FSettings.DefWinSizeYMax; }
    void SetDefWinSizeYMax(int v) { FSettings.DefWinSizeYMax = v; }
    TWindowState DefWinState() const { return FSettings.DefWinState; }
    void SetDefWinState(TWindowState v) { FSettings.DefWinState = v; }
    int MaxSizeX() const { return FSettings.MaxSizeX; }
    void SetMaxSizeX(int v) { FSettings.MaxSizeX = v; }
    int MaxSizeY() const { return FSettings.MaxSizeY; }
    void SetMaxSizeY(int v) { FSettings.MaxSizeY = v; }
    int MinSizeX() const { return FSettings.MinSizeX; }
    void SetMinSizeX(int v) { FSettings.MinSizeX = v; }
    int MinSizeY() const { return FSettings.MinSizeY; }
    void SetMinSizeY(int v) { FSettings.MinSizeY = v; }
    const QString &RegistryKey() const { return FRegistryKey; }
    void SetRegistryKey(const QString &v) { FRegistryKey = v; }
    bool SavePosition() const { return FSettings.SavePosition; }
    void SetSavePosition(bool v) { FSettings.SavePosition = v; }
    bool SaveSize() const { return FSettings.SaveSize; }
    void SetSaveSize(bool v) { FSettings.SaveSize = v; }
    // The design text height stored with the form (0: none).
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int v) { FTextHeight = v; }
    double ScaleFactor() const { return FScaleFactor; }
    const TPlacementSettings &Settings() const { return FSettings; }

    // Finishes set-up: the registry key of the application object's forms
    // when none is set ("Software\VEK\" + NameShort + "\Forms"), the check
    // that a saving form has a key (raises "RegistryKey not set!"), and the
    // scaling of the sizes for a larger font.
    void Loaded();

    // What the show handler does; public for forms that place themselves.
    void PlaceForm();
    void SavePlacement();
    // The inputs of the placement as Qt reports them.
    TPlacementEnvironment Environment() const;
    TSavedPlacement ReadSavedPlacement() const;

    bool SetWinState = true;
    TWindowState WinState = wsNormal;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> FForm;
    TPlacementSettings FSettings;
    QString FRegistryKey;
    int FTextHeight = 0;
    double FScaleFactor = 0;
    bool FLoaded = false;
};

// The form-placement unit's start-up: registers the drag-and-copy cursor
// (the resource "ORB_DRAG_COPY", hot spot at its tip) as the screen cursor
// crDragCopy (-23); FreeFormEnhUnit takes it away at the end of the program.
void InitFormEnhUnit();
void FreeFormEnhUnit();
