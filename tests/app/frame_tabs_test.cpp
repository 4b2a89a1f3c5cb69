// The tab sets of the settings files (read, written with repeated keys, replaced by a style's
// preset) and the upgrade download's HTTP GET against a local server: whole, cut short, refused,
// longer than allowed, stalled.
#include "pages/MainFrameFiles.h"
#include "platform/core/FileIO.h"
#include "platform/core/HttpGet.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <string>

namespace {

TEST(FrameTabs, SectionsReadWriteAndStylePresets)
{
    bvtest::TempProgramDir dir;
    dir.write("Menu.Cfg", "[TabZq]\n1=上证A股\n1073741844=期货▲\n[TabQh]\n20=上海期货\n");
    dir.write("BlkAttr.cfg", "[System]\nNewBlkId=5000\n[UserBlock]\n自选股=5000\n");
    const std::string attr = dir.file("BlkAttr.cfg"), menu = dir.file("Menu.Cfg");
    // nothing stored: one empty tab, no style chosen yet
    ASSERT_EQ(LoadTabs(attr).size(), 1u);
    EXPECT_EQ(LoadTabs(attr)[0], TabEntry{});
    EXPECT_EQ(StoredTabStyle(attr), -1);

    // the securities style: its preset plus an empty tab; the same style again writes nothing
    ASSERT_TRUE(ApplyTabStyle(1, menu, attr));
    const std::vector<TabEntry> want = {{"上证A股", 1}, {"期货▲", 20 | TAB_SUBMENU}, {}};
    EXPECT_EQ(LoadTabs(attr), want);
    EXPECT_EQ(StoredTabStyle(attr), 1);
    const std::string before = dir.read("BlkAttr.cfg");
    EXPECT_FALSE(ApplyTabStyle(1, menu, attr));
    EXPECT_EQ(dir.read("BlkAttr.cfg"), before);

    // two empty tabs keep their repeated key; other sections stay; long names are cut
    std::vector<TabEntry> tabs = {{}, {"深证A股", 3}, {}, {std::string(30, 'x') + "深证深证深证深证深证深证", 11}};
    ASSERT_TRUE(SaveTabs(tabs, attr));
    const std::vector<TabEntry> back = LoadTabs(attr);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[1], tabs[1]);
    EXPECT_EQ(back[2], TabEntry{});
    EXPECT_EQ(back[3].strText.size(), 45u);
    EXPECT_EQ(GetPrivateProfileString("UserBlock", "自选股", "", attr), "5000");
    // a line break in a name cannot make a second line
    ASSERT_TRUE(SaveTabs({{"a\nb=c", 1}}, attr));
    ASSERT_EQ(LoadTabs(attr).size(), 1u);
    EXPECT_EQ(LoadTabs(attr)[0].strText, "a b=c");
}

constexpr std::size_t kNoLength = std::string::npos;

// answers every GET with a status and a body, optionally claiming a longer length than it sends (or
// none), and then closes or (hold) keeps the connection open sending nothing more
class OneShotServer {
public:
    OneShotServer(int status, std::string body, std::size_t claimed, bool hold = false)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [=, this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [=] {
                s->readAll();
                std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
                if (claimed != kNoLength)
                    head += "Content-Length: " + std::to_string(claimed) + "\r\n";
                head += "Connection: close\r\n\r\n";
                s->write((head + body).data(), static_cast<qint64>(head.size() + body.size()));
                if (!hold)
                    s->disconnectFromHost();
            });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/x.exe"; }

private:
    QTcpServer m_server;
};

std::string Sha256(const std::string& s)
{
    const QByteArray d =
        QCryptographicHash::hash(QByteArray(s.data(), static_cast<qsizetype>(s.size())), QCryptographicHash::Sha256);
    return std::string(d.constData(), static_cast<std::size_t>(d.size()));
}

TEST(FrameUpgradeGet, OnlyAWholeCheckedBodyBecomesTheFile)
{
    bvtest::TempProgramDir dir;
    const std::string body(3000, 'b'), path = dir.file("VELM.exe");
    struct Case {
        const char* what;
        int status;
        std::size_t claimed;
        std::string digest;
        bool ok;
        const char* why;
        std::size_t max = 3000; // the length the station announced
        bool hold = false;      // the server stops sending without closing
    } cases[] = {
        {"whole and checked", 200, body.size(), Sha256(body), true, ""},
        {"cut short", 200, body.size() + 500, Sha256(body), false, "下载不完整", 3500},
        {"refused", 404, body.size(), Sha256(body), false, "HTTP 404"},
        {"no digest from the station", 200, body.size(), "", false, "校验失败"},
        {"longer than announced", 200, body.size(), Sha256(body), false, "文件超过预告长度", 2999},
        {"longer than announced, no length given", 200, kNoLength, Sha256(body), false, "文件超过预告长度", 2047},
        {"stalled", 200, body.size() + 500, Sha256(body), false, "下载超时", 3500, true},
    };
    for (const Case& c : cases) {
        RemoveFile(path);
        OneShotServer server(c.status, body, c.claimed, c.hold);
        CHttpGet get;
        if (c.hold)
            get.SetStallTimeout(300);
        CHttpGet::Result result;
        bool done = false;
        std::int64_t last = 0;
        ASSERT_TRUE(get.Start(
            server.Url(), path, c.digest, static_cast<std::int64_t>(c.max),
            [&](std::int64_t n, std::int64_t) { last = n; },
            [&](const CHttpGet::Result& r) {
                result = r;
                done = true;
            }))
            << c.what;
        ASSERT_TRUE(bvtest::WaitFor([&] { return done; }, 5000)) << c.what;
        EXPECT_EQ(result.bOk, c.ok) << c.what;
        EXPECT_EQ(result.strWhy, c.why) << c.what;
        EXPECT_EQ(FileExists(path), c.ok) << c.what;
        EXPECT_FALSE(FileExists(path + ".part")) << c.what;
        EXPECT_LE(last, static_cast<std::int64_t>(c.max)) << c.what; // nothing written past the cap
        if (c.ok) {
            EXPECT_EQ(last, static_cast<std::int64_t>(body.size()));
        }
    }
    CHttpGet get;
    EXPECT_FALSE(get.Start("file:///etc/passwd", path, "", 1000, nullptr, nullptr));
}

// Sends the headers of a 200 answer declaring a length, then (trickle) one body byte every 20 ms, never
// closing: an answer that keeps a download alive without ever ending it.
class TrickleServer {
public:
    TrickleServer(std::size_t claimed, bool trickle)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [=, this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [=, this] {
                s->readAll();
                const std::string head = "HTTP/1.1 200 X\r\nContent-Length: " + std::to_string(claimed) + "\r\n\r\n";
                s->write(head.data(), static_cast<qint64>(head.size()));
                if (!trickle)
                    return;
                auto* t = new QTimer(s);
                QObject::connect(t, &QTimer::timeout, s, [s] { s->write("b", 1); });
                t->start(20);
            });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/x.exe"; }

private:
    QTcpServer m_server;
};

// A declared length over the allowed one is refused at the headers, not when (if ever) a body byte
// comes; a body that trickles in fast enough to dodge the stall time is still ended by the bound on
// the whole transfer.
TEST(FrameUpgradeGet, ADownloadIsBoundedByItsDeclarationAndAMinimumRate)
{
    bvtest::TempProgramDir dir;
    const std::string path = dir.file("VELM.exe");
    struct Case {
        const char* what;
        std::size_t claimed;
        bool trickle;
        const char* why;
    } cases[] = {
        {"declared longer than announced, no body yet", 5000, false, "文件超过预告长度"},
        {"a byte every 20 ms", 3000, true, "下载太慢"},
    };
    for (const Case& c : cases) {
        TrickleServer server(c.claimed, c.trickle);
        CHttpGet get;
        // neither a stall nor the default bound could end these within the wait
        get.SetStallTimeout(60000);
        if (c.trickle)
            get.SetMinimumRate(10000, 300); // 3000 bytes: 0.6 s in all
        CHttpGet::Result result;
        bool done = false;
        ASSERT_TRUE(get.Start(server.Url(), path, "", 3000, nullptr, [&](const CHttpGet::Result& r) {
            result = r;
            done = true;
        })) << c.what;
        ASSERT_TRUE(bvtest::WaitFor([&] { return done; }, 10000)) << c.what;
        EXPECT_FALSE(result.bOk) << c.what;
        EXPECT_EQ(result.strWhy, c.why) << c.what;
        EXPECT_FALSE(FileExists(path)) << c.what;
        EXPECT_FALSE(FileExists(path + ".part")) << c.what;
    }
}

} // namespace
