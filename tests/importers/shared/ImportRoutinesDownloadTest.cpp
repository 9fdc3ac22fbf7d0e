// The cover download against a small HTTP server on 127.0.0.1 run by the
// test itself (same thread: the download's local event loop serves it).
#include "importers/shared/ImportRoutines.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace ImportRoutines;

namespace {

// Answers by path:
//   /redirect/N      302 to /redirect/N-1; /redirect/0 gives 200 "end"
//   /to-ftp          302 to ftp://127.0.0.1/x
//   /missing         404
//   /silent          never answers
//   /endless         200 without a length, then data until the client goes
//   anything else    200 with the body "picture bytes"
class TestHttpServer : public QObject
{
public:
    TestHttpServer()
    {
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
    }

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }

    // Every request head received, in order.
    std::vector<QByteArray> Requests;

private:
    void Accept()
    {
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        }
    }

    void Read(QTcpSocket *socket)
    {
        QByteArray &head = FPending[socket];
        head += socket->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray request = head.left(end);
        head.clear();
        Requests.push_back(request);
        const QByteArray path = request.split(' ').value(1);
        if (path == "/silent")
            return;
        if (path == "/endless") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n\r\n");
            auto *pump = new QTimer(socket);
            QObject::connect(pump, &QTimer::timeout, socket, [socket] {
                if (socket->bytesToWrite() < 65536)
                    socket->write(QByteArray(16384, 'x'));
            });
            pump->start(0);
            return;
        }
        if (path.startsWith("/redirect/")) {
            const int n = path.mid(10).toInt();
            if (n > 0)
                Reply(socket, "302 Found", "Location: /redirect/" + QByteArray::number(n - 1) + "\r\n", "");
            else
                Reply(socket, "200 OK", "", "end");
        } else if (path == "/to-ftp") {
            Reply(socket, "302 Found", "Location: ftp://127.0.0.1/x\r\n", "");
        } else if (path == "/missing") {
            Reply(socket, "404 Not Found", "", "no such picture");
        } else {
            Reply(socket, "200 OK", "Content-Type: image/jpeg\r\n", "picture bytes");
        }
    }

    static void Reply(QTcpSocket *socket, const QByteArray &status, const QByteArray &headers, const QByteArray &body)
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
                      headers + "Connection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    std::map<QTcpSocket *, QByteArray> FPending;
};

TEST(DownloadImage, RequestsTheEncodedUrlWithTheClientsHeaders)
{
    TestHttpServer server;
    TImageDownloader client;
    QByteArray s = "old content";
    ASSERT_TRUE(client.DownloadImage(s, server.Base() + QStringLiteral("/covers/a b#c.jpg")));
    EXPECT_EQ(s, QByteArray("picture bytes"));
    EXPECT_FALSE(client.timHttpCli->isActive());

    ASSERT_EQ(server.Requests.size(), 1u);
    const QByteArray head = server.Requests[0];
    EXPECT_TRUE(head.startsWith("GET /covers/a%20b%23c.jpg HTTP/1.1\r\n")) << head.toStdString();
    const QByteArray lower = head.toLower();
    EXPECT_TRUE(lower.contains("\r\nuser-agent: mozilla/3.0 (compatible)\r\n")) << head.toStdString();
    EXPECT_TRUE(lower.contains("\r\naccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"))
        << head.toStdString();
}

TEST(DownloadImage, OutcomesByAnswer)
{
    TestHttpServer server;
    struct Case {
        QString Url;
        bool Ok;
        QByteArray Body;
    };
    const std::vector<Case> cases = {
        {QString(), true, QByteArray()},                           // nothing to fetch
        {server.Base() + QStringLiteral("/redirect/5"), true, "end"},  // five redirections are followed
        {server.Base() + QStringLiteral("/redirect/6"), false, {}},    // the sixth is refused
        {server.Base() + QStringLiteral("/to-ftp"), false, {}},        // only http and https
        {server.Base() + QStringLiteral("/missing"), false, {}},       // status 404
        {QStringLiteral("ftp://127.0.0.1/cover.jpg"), false, {}},
        {QStringLiteral("file:///etc/hostname"), false, {}},
        {QStringLiteral("cover.jpg"), false, {}},
        {QStringLiteral("http://127.0.0.1:1/cover.jpg"), false, {}},   // nobody listens
    };
    TImageDownloader client;
    for (const Case &c : cases) {
        QByteArray s = "old content";
        EXPECT_EQ(client.DownloadImage(s, c.Url), c.Ok) << c.Url.toStdString();
        EXPECT_EQ(s, c.Body) << c.Url.toStdString();
    }
}

TEST(DownloadImage, WatchdogAbortsASilentServer)
{
    TestHttpServer server;
    TImageDownloader client;
    EXPECT_EQ(client.timHttpCli->interval(), 30000);
    client.timHttpCli->setInterval(200);
    QElapsedTimer clock;
    clock.start();
    QByteArray s = "old content";
    EXPECT_FALSE(client.DownloadImage(s, server.Base() + QStringLiteral("/silent")));
    EXPECT_TRUE(s.isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(client.timHttpCli->isActive());

    // The client is usable again afterwards.
    EXPECT_TRUE(client.DownloadImage(s, server.Base() + QStringLiteral("/cover.jpg")));
    EXPECT_EQ(s, QByteArray("picture bytes"));
}

// A body beyond any picture's size is cut off, long before the watchdog.
TEST(DownloadImage, EndlessBodyIsAbortedAtTheBound)
{
    TestHttpServer server;
    TImageDownloader client;
    EXPECT_EQ(client.MaxBytes, 64 * 1024 * 1024);
    client.MaxBytes = 200 * 1024;
    QElapsedTimer clock;
    clock.start();
    QByteArray s = "old content";
    EXPECT_FALSE(client.DownloadImage(s, server.Base() + QStringLiteral("/endless")));
    EXPECT_TRUE(s.isEmpty());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(client.DownloadImage(s, server.Base() + QStringLiteral("/cover.jpg")));
}

} // namespace
