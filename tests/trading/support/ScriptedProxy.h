// A proxy on loopback that answers the client's handshake from a script, for the tests of the proxy
// handshakes: each step waits for the client's message (need bytes, 0 for up to its blank line), then
// writes its answer in the pieces given, 20 ms apart; after the last step it tunnels to the target.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

class ScriptedProxy {
public:
    struct Step {
        std::size_t need;
        std::vector<std::string> pieces;
    };
    ScriptedProxy(std::vector<Step> script, uint16_t target) : m_aScript(std::move(script)), m_nTarget(target)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_pClient = m_server.nextPendingConnection();
            QObject::connect(m_pClient, &QTcpSocket::readyRead, [this] { OnRead(); });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    uint16_t Port() const { return m_server.serverPort(); }

private:
    void OnRead()
    {
        m_strIn += m_pClient->readAll().toStdString();
        if (m_pUp) {
            m_pUp->write(m_strIn.data(), qint64(m_strIn.size()));
            m_strIn.clear();
            return;
        }
        if (m_nStep >= m_aScript.size())
            return;
        const Step& s = m_aScript[m_nStep];
        const std::size_t blank = m_strIn.find("\r\n\r\n");
        const std::size_t need = s.need ? s.need : blank == std::string::npos ? m_strIn.size() + 1 : blank + 4;
        if (m_strIn.size() < need)
            return;
        m_strIn.erase(0, need);
        ++m_nStep;
        Write(s.pieces, 0);
    }
    void Write(std::vector<std::string> pieces, std::size_t i)
    {
        if (i == pieces.size()) {
            if (m_nStep == m_aScript.size()) {
                m_pUp = new QTcpSocket(m_pClient);
                QObject::connect(m_pUp, &QTcpSocket::readyRead, [this] { m_pClient->write(m_pUp->readAll()); });
                m_pUp->connectToHost(QHostAddress::LocalHost, m_nTarget);
                // what the client sent meanwhile goes on once the tunnel stands
                m_pUp->write(m_strIn.data(), qint64(m_strIn.size()));
                m_strIn.clear();
            }
            return;
        }
        m_pClient->write(pieces[i].data(), qint64(pieces[i].size()));
        m_pClient->flush();
        QTimer::singleShot(20, m_pClient, [this, pieces, i] { Write(pieces, i + 1); });
    }

    QTcpServer m_server;
    QTcpSocket* m_pClient = nullptr;
    QTcpSocket* m_pUp = nullptr;
    std::vector<Step> m_aScript;
    std::size_t m_nStep = 0;
    uint16_t m_nTarget;
    std::string m_strIn;
};

// a text in pieces, cut at the given offsets
inline std::vector<std::string> Cut(const std::string& s, std::vector<std::size_t> at)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    at.push_back(s.size());
    for (std::size_t to : at) {
        out.push_back(s.substr(from, to - from));
        from = to;
    }
    return out;
}
