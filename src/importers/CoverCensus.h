// The covers an import looked for and did not find, for its success report:
// the titles without any cover (each counted once, however many of its
// covers were missing) and the folders the covers were looked for in.
#pragma once

#include <QString>
#include <QStringList>

class TCoverCensus
{
public:
    void Clear();
    // The one folder an importer reads every cover from; without it the
    // folders of the missing covers' paths are named.
    void SetFolder(const QString &folder);
    // A cover of the title numbered record (counted from 1) looked for at
    // path (empty when its name led nowhere), and whether it was stored.
    void Note(int record, const QString &path, bool found);

    int MissingTitles() const { return FMissing; }
    // "3 titles had no cover picture; the covers were looked for in
    // "/x/IMAGES/"." (or "1 title had"); empty when every title had one.
    QString Report() const;

private:
    static constexpr int kFoldersNamed = 3;

    QString FFolder;
    QStringList FFolders;  // of missing covers, in the order met
    int FFoldersMore = 0;  // further folders not named
    int FMissing = 0;
    int FRecord = 0;             // the title of the last cover noted
    bool FRecordFound = false;   // it has a cover
    bool FRecordCounted = false; // it is counted as missing
};
