#include "core/OrbConfig.h"

#include "core/OrbConfigProcs.h"

namespace {
QString WithoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))))
        folder.chop(1);
    return folder;
}
} // namespace

TOrbConfig::TOrbConfig()
    : FDefaultMargins(std::make_unique<TVekMargins>()),
      FMultimediaPlayerApps(std::make_unique<TFileViewerApps>(QStringLiteral("Software\\Vek\\Multimedia")))
{
}

TOrbConfig::~TOrbConfig() = default;

void TOrbConfig::SetCapitalizeAuto(bool value)
{
    FCapitalizeAuto = value;
    CapitalizeAutoSwitch = value;
}

void TOrbConfig::SetCapitalizeType(int value)
{
    FCapitalizeType = value;
    CapitalizeTypeSwitch = value;
}

void TOrbConfig::SetDefaultFolderAudio(const QString &value) { FDefaultFolderAudio = WithoutTrailingSeparator(value); }
void TOrbConfig::SetDefaultFolderFileLink(const QString &value) { FDefaultFolderFileLink = WithoutTrailingSeparator(value); }
void TOrbConfig::SetDefaultFolderImage(const QString &value) { FDefaultFolderImage = WithoutTrailingSeparator(value); }
void TOrbConfig::SetDefaultFolderVideo(const QString &value) { FDefaultFolderVideo = WithoutTrailingSeparator(value); }
