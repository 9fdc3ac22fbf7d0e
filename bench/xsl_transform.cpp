// Times a list page of the record browser made by TransformXML (the
// template applied in a process of its own, within its bounds) against the
// baseline: the same template applied to the same XML by libxslt in this
// process, the page's bytes saved as a string.
//
//   bench_xsl_transform [VIDEOS [ROUNDS]]   (2,000 videos, 9 rounds)
//
// Prints the median of each in ms with its min and max, and the ratio of
// the medians.
#include "browse/pages/OrbXSL.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const char kListTemplate[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:output method=\"html\" encoding=\"UTF-8\" indent=\"no\"/>\n"
    "<xsl:template match=\"/list\"><html><head><title>Videos</title></head><body>\n"
    "<p><xsl:value-of select=\"@count\"/> videos</p><table>\n"
    "<xsl:for-each select=\"video\"><tr><td><a href=\"record.xsl?id={@id}\"><xsl:value-of select=\"title\"/></a></td>"
    "<td><xsl:value-of select=\"year\"/></td><td><xsl:value-of select=\"concat(genre, ' / ', media)\"/></td>"
    "<td><xsl:value-of select=\"substring(plot, 1, 80)\"/></td></tr>\n</xsl:for-each>"
    "</table></body></html></xsl:template>\n</xsl:stylesheet>\n";

QByteArray ListXml(int videos)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list count=\"" + QByteArray::number(videos) + "\">\n";
    for (int i = 0; i < videos; ++i)
        xml += "<video id=\"" + QByteArray::number(i) + "\"><title>Title number " + QByteArray::number(i) +
               "</title><year>" + QByteArray::number(1950 + i % 70) + "</year><genre>Drama</genre><media>DVD</media>"
               "<plot>A plot of a hundred characters or so, told once for every video of the list, "
               "page after page.</plot></video>\n";
    return xml + "</list>\n";
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The baseline: the files read, the template applied here, the page saved
// as a string.
qsizetype InProcess(const QString &stylesheet, const QString &xml)
{
    // Read from memory: the program's loaders refuse every other way in.
    const QByteArray styleBytes = Read(stylesheet);
    const QByteArray xmlBytes = Read(xml);
    xmlDocPtr styleDoc = xmlReadMemory(styleBytes.constData(), int(styleBytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    xsltStylesheetPtr style = styleDoc ? xsltParseStylesheetDoc(styleDoc) : nullptr;
    if (!style)
        xmlFreeDoc(styleDoc);
    xmlDocPtr doc = xmlReadMemory(xmlBytes.constData(), int(xmlBytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    xmlDocPtr result = style && doc ? xsltApplyStylesheet(style, doc, nullptr) : nullptr;
    xmlChar *buffer = nullptr;
    int size = 0;
    if (result)
        xsltSaveResultToString(&buffer, &size, result, style);
    xmlFree(buffer);
    xmlFreeDoc(result);
    xmlFreeDoc(doc);
    xsltFreeStylesheet(style);
    return size;
}

struct TFigures {
    double min, median, max;
};

TFigures Figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

double Ms(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int videos = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    QTemporaryDir dir;
    const QString stylesheet = dir.filePath(QStringLiteral("list.xsl"));
    const QString xml = dir.filePath(QStringLiteral("page.xml"));
    const QString html = dir.filePath(QStringLiteral("page.html"));
    const QByteArray data = ListXml(videos);
    if (!dir.isValid() || !Write(stylesheet, kListTemplate) || !Write(xml, data)) {
        std::fprintf(stderr, "cannot write the page's files\n");
        return 1;
    }

    // Once each first: the libraries set up, the files cached.
    TransformXML(stylesheet, xml, nullptr, html, dir.path());
    const qsizetype page = InProcess(stylesheet, xml);

    // In turn, so that a change of the machine's speed meets both alike.
    std::vector<double> confinedMs, baselineMs;
    for (int i = 0; i < rounds; ++i) {
        confinedMs.push_back(Ms([&] { TransformXML(stylesheet, xml, nullptr, html, dir.path()); }));
        baselineMs.push_back(Ms([&] { InProcess(stylesheet, xml); }));
    }
    const TFigures confined = Figures(confinedMs);
    const TFigures baseline = Figures(baselineMs);
    std::printf("list page of %d videos: %lld bytes of XML, %lld bytes of HTML, %d rounds\n", videos,
                static_cast<long long>(data.size()), static_cast<long long>(page), rounds);
    std::printf("TransformXML (own process)  %9.1f ms  (min %.1f, max %.1f)\n", confined.median, confined.min,
                confined.max);
    std::printf("libxslt in this process     %9.1f ms  (min %.1f, max %.1f)\n", baseline.median, baseline.min,
                baseline.max);
    std::printf("ratio of the medians        %9.2f\n", confined.median / baseline.median);
    return 0;
}
