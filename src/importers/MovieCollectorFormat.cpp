// Reading the Movie Collector v7 export. May call: the XML reader, the
// shared import routines, the text procedures and the HTML memo converter.
#include "importers/MovieCollectorFormat.h"

#include "core/VekCommonText.h"
#include "importers/HtmlMemoText.h"
#include "importers/ImportFieldRules.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/xml/NativeXml.h"

#include <cstring>
#include <limits>

using ImportRoutines::FormatDate;
using ImportRoutines::ReadStringSubNodeUtf8;

namespace {

QString Decoded(const QString &s) { return HTMLToPlainText(s); }

QString SubDecoded(const TXmlNode &node, const char *path) { return Decoded(ReadStringSubNodeUtf8(node, path)); }

QString FirstDisplayName(const TXmlNodeList &list, qsizetype i, bool &present)
{
    present = i < list.size();
    return present ? ReadStringSubNodeUtf8(list.at(i), "displayname") : QString();
}

// The text at a path ("a/b") below the movie: its first step found through
// the movie's index, the rest as ReadStringSubNode finds them.
QString MoviePath(const TXmlSubtreeIndex &movie, const char *path)
{
    const char *slash = std::strchr(path, '/');
    const TXmlNode first = movie.FindNode(slash ? QByteArrayView(path, slash - path) : QByteArrayView(path));
    if (first.IsNull())
        return QString();
    return slash ? ReadStringSubNodeUtf8(first, slash + 1) : first.ValueAsString();
}

QStringList DecodedDisplayNames(const TXmlSubtreeIndex &movie, const char *element)
{
    TXmlNodeList nodes;
    movie.FindNodes(element, nodes);
    QStringList names;
    names.reserve(nodes.size());
    for (const TXmlNode &n : nodes)
        names << SubDecoded(n, "displayname");
    return names;
}

QList<TMcPerson> People(const TXmlSubtreeIndex &movie, const char *element, bool cast)
{
    TXmlNodeList nodes;
    movie.FindNodes(element, nodes);
    QList<TMcPerson> people;
    people.reserve(nodes.size());
    for (const TXmlNode &n : nodes) {
        TMcPerson p;
        p.Name = SubDecoded(n, "person/displayname");
        p.SortName = SubDecoded(n, "person/sortname");
        p.Part = cast ? Utf8Head(n.ReadString(QStringLiteral("character")), McCharacterBytes)
                      : n.ReadString(QStringLiteral("role"));
        people << p;
    }
    return people;
}

} // namespace

bool McIsExportRoot(const QString &elementName)
{
    return elementName.compare(QLatin1String(McExportRoot), Qt::CaseInsensitive) == 0;
}

QList<TXmlNode> McMovieNodes(const TXmlNode &root)
{
    TXmlNodeList nodes;
    if (!root.IsNull())
        root.FindNodes(QStringLiteral("movie"), nodes);
    return nodes;
}

QString McBaseTitle(const QString &titleAsRead) { return Decoded(LeftChars(titleAsRead, McTitleLength)); }

QString McAddToTitle(const QString &base, const QString &addition)
{
    if (addition.isEmpty())
        return base;
    return LeftChars(base + QStringLiteral(" (") + addition + QStringLiteral(")"), McTitleLength);
}

QString McSortTitle(const QString &titleSort, const QString &titleThe, const QString &titleAsRead)
{
    QString sort = Decoded(titleSort);
    if (!titleThe.isEmpty())
        sort += QStringLiteral(", ") + titleThe;
    if (sort.isEmpty())
        sort = Decoded(ImportRoutines::SortBy(titleAsRead));
    return sort;
}

int McRuntimeSeconds(const QString &runtime)
{
    return MinutesToSeconds(GetDelimitedField(runtime, 1, QStringLiteral(" ")));
}

QString McStorage(const QString &device, const QString &slot)
{
    QString storage = device;
    if (WholeNumberOrZero(slot) > 1)
        storage += QLatin1Char(' ') + slot;
    return storage;
}

QString McMemoText(const QString &decodedHtml)
{
    if (decodedHtml.isEmpty())
        return QString();
    return HtmlMemoToText(decodedHtml, McMemoLineWidth);
}

TMcTitle ReadMcTitle(const TXmlNode &movieNode)
{
    TMcTitle t;
    // Some forty names are looked for below the movie: its elements are
    // gathered once.
    const TXmlSubtreeIndex movie(movieNode);
    const auto child = [&movie](const char *name) { return movie.ReadString(name); };
    const auto path = [&movie](const char *p) { return MoviePath(movie, p); };
    const auto pathDecoded = [&path](const char *p) { return Decoded(path(p)); };

    const QString titleAsRead = child("title");
    t.MediaTitle = McBaseTitle(titleAsRead);
    t.Title = McAddToTitle(t.MediaTitle, child("titleextension"));
    t.TitleSort = McSortTitle(child("titlesort"), child("titlethe"), titleAsRead);
    t.ReferenceNo = child("index");
    t.IMDbID = child("imdbnum");
    t.Format = pathDecoded("format/displayname");
    t.Country = pathDecoded("country/displayname");
    t.Status = Decoded(child("collectionstatus"));
    t.Price = ParseFloat(child("purchaseprice"), QString());
    t.Value = ParseFloat(child("currentvalue"), QString());
    t.Series = pathDecoded("series/displayname");
    t.Synopsis = McMemoText(Decoded(child("plot")));
    t.Notes = McMemoText(Decoded(child("notes")));
    t.PersonalRating = child("myrating");
    t.AcquiredFrom = pathDecoded("store/displayname");
    t.Owner = pathDecoded("owner/displayname");
    t.DateAcquired = FormatDate(path("purchasedate/year/displayname"), path("purchasedate/month"),
                                path("purchasedate/day"));
    t.LastViewed = FormatDate(path("viewingdate/year/displayname"), path("viewingdate/month"),
                              path("viewingdate/day"));
    t.VideoTitle = McAddToTitle(t.Title, pathDecoded("edition/displayname"));
    t.Condition = pathDecoded("condition/displayname");
    t.ProductionYear = LeftChars(path("releasedate/year/displayname"), 4);
    t.ReleaseYear = LeftChars(path("dvdreleasedate/year/displayname"), 4);
    t.Certification = pathDecoded("mpaarating/displayname");
    t.SeenWhere = Decoded(child("seenwhere"));
    t.Barcode = child("upc");
    t.SpecialFeaturesDetails = McMemoText(Decoded(child("extrafeatures")));
    t.Package = pathDecoded("package/displayname");
    t.Location = pathDecoded("location/displayname");
    t.CounterStart = WholeNumberOrZero(child("startpos"));
    t.TapeNo = WholeNumberOrZero(path("tapelabel/displayname"));
    t.LengthSeconds = McRuntimeSeconds(child("runtime"));
    t.Color = Decoded(child("color"));
    t.OriginalTitle = Decoded(child("originaltitle"));
    t.Storage = McStorage(pathDecoded("storagedevice/displayname"), child("storageslot"));

    TXmlNodeList list;
    movie.FindNodes("region", list);
    t.Region = FirstDisplayName(list, 0, t.HasRegion);
    movie.FindNodes("genre", list);
    bool present = false;
    t.Genre1 = Decoded(FirstDisplayName(list, 0, present));
    t.Genre2 = Decoded(FirstDisplayName(list, 1, present));
    movie.FindNodes("ratio", list);
    t.AspectRatio = Decoded(FirstDisplayName(list, 0, t.HasRatio));

    t.UserText1 = Decoded(child("usertext1"));
    t.UserLookup1 = pathDecoded("userlookup1/displayname");
    t.UserLookup2 = pathDecoded("userlookup2/displayname");
    t.Language = pathDecoded("language/displayname");
    t.CoverFront = child("coverfront");
    t.CoverBack = child("coverback");

    t.Subtitles = DecodedDisplayNames(movie, "subtitle");
    // Later exports repeat the title's features in each disc's list: one
    // link per feature is enough.
    for (const QString &feature : DecodedDisplayNames(movie, "feature"))
        if (!t.Features.contains(feature))
            t.Features << feature;
    t.Audio = DecodedDisplayNames(movie, "audio");
    t.Studios = DecodedDisplayNames(movie, "studio");

    movie.FindNodes("link", list);
    for (const TXmlNode &n : list) {
        TMcLink link;
        link.Url = LeftChars(n.ReadString(QStringLiteral("url")), McLinkUrlLength);
        link.Title = Decoded(LeftChars(n.ReadString(QStringLiteral("description")), McLinkTitleLength));
        t.Links << link;
    }
    t.Cast = People(movie, "star", true);
    t.Crew = People(movie, "crewmember", false);
    return t;
}
