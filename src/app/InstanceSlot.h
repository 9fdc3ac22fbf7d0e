// Copies of the program running at once. Each copy holds one numbered lock
// file ("instance-<n>.lock") in a folder of the user's settings for as long
// as it runs; the first copy takes number 0, a second one the lowest number
// not held. A copy that ended without removing its file (a crash) does not
// keep its number: the lock names the process, and a dead one's is taken
// over. The main window of copy n is cascaded: moved right and down by n
// title-bar heights from where it would be placed, staying on its screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class QLockFile;

class TInstanceSlot
{
public:
    // Takes the lowest free number of the folder (made when missing); when
    // no lock can be had, the number is 0 and nothing is held.
    explicit TInstanceSlot(const QString &folder, int maxSlots = 32);
    ~TInstanceSlot();
    TInstanceSlot(const TInstanceSlot &) = delete;
    TInstanceSlot &operator=(const TInstanceSlot &) = delete;

    int Number() const { return FNumber; }

    // The slot of this process, in the folder of the user's settings (taken
    // at the first call, held until the program ends).
    static TInstanceSlot &Program();

private:
    std::unique_ptr<QLockFile> FLock;
    int FNumber = 0;
};

// Where the window of copy `slot` goes: its placed position moved by slot
// steps right and down, as far as it fits inside the work area; the count
// starts again at the placed position when it would leave it.
QPoint CascadedPosition(const QRect &placed, const QRect &workArea, int slot, int step);
