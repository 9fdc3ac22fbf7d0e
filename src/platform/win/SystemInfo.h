// The system facts the program asks about: the Windows version the
// program's version tests compare with, whether visual themes are on, the
// primary screen's width and pixel density, and the left mouse button.
//
// On Linux the version is that of Windows 7 (6.1) and themes are on, so
// every version test answers "Vista/7 or later" and the user-interface
// defaults follow that branch. Tests replace the answers through
// ScopedSystemInfo.
#pragma once

struct TSystemInfo {
    int MajorVersion = 6;
    int MinorVersion = 1;
    bool ThemesEnabled = true;
    // 0: read from the primary screen.
    int ScreenWidth = 0;
    int PixelsPerInch = 0;
};

// The facts in force (screen values filled in from the primary screen when
// not overridden; 1024 pixels at 96 per inch without a screen).
TSystemInfo SystemInfo();
void SetSystemInfo(const TSystemInfo *info);  // nullptr: the real facts

// Whether the left mouse button is down now, as far as the window system
// has told the program.
bool LeftMouseButtonDown();

class ScopedSystemInfo
{
public:
    explicit ScopedSystemInfo(const TSystemInfo &info) : FInfo(info) { SetSystemInfo(&FInfo); }
    ~ScopedSystemInfo() { SetSystemInfo(nullptr); }
    ScopedSystemInfo(const ScopedSystemInfo &) = delete;
    ScopedSystemInfo &operator=(const ScopedSystemInfo &) = delete;

private:
    TSystemInfo FInfo;
};
