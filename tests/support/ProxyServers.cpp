/*
 * Starts a proxy server binary as a child process on a port chosen before launch, with its config
 * and log kept in the object's temporary folder. The constructor picks the port with FreePort.
 * StartDante and StartTinyproxy write a config naming that port and a log path, then share Start,
 * which launches the process and polls until the port takes a connection or the process exits. Log
 * reads back a log from the folder, and the destructor stops a running process, going from
 * terminate to kill.
 */
#include "tests/support/ProxyServers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

namespace bvtest {

namespace {

using bvtest::WaitFor;

// Returns false only when the file cannot be opened for writing; the text is written up to its
// first NUL byte, since c_str() is passed without a length.
bool WriteText(const QString& path, const std::string& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.c_str());
    return true;
}

} // namespace

// The probe server is closed before returning, so the port is only known to be free at the moment
// of the call.
uint16_t FreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    uint16_t p = s.serverPort();
    s.close();
    return p;
}

// Waits at most 200 ms for the connection; abort drops it at once instead of closing it
// gracefully.
bool PortOpen(uint16_t port)
{
    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

ProxyServer::ProxyServer() : m_nPort(FreePort()) {}

ProxyServer::~ProxyServer()
{
    // terminate asks the process to quit; after 3 s it is killed, and the second wait lets the
    // killed process finish before the QProcess is destroyed.
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(3000);
    }
}

bool ProxyServer::Start(const QString& binary, const QStringList& args, std::string& why)
{
    if (!QFile::exists(binary)) {
        why = binary.toStdString() + " is missing: install it with scripts/deps.sh";
        return false;
    }
    // Merged channels make readAll on failure return both the standard output and the error
    // output.
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
    m_proc.start(binary, args);
    if (!m_proc.waitForStarted(5000)) {
        why = "cannot start " + binary.toStdString();
        return false;
    }
    // The wait also ends when the process exits, for example danted quitting on a config it
    // rejects; the second state check turns that case into a failure whose output goes into why.
    if (!WaitFor([&] { return PortOpen(m_nPort) || m_proc.state() == QProcess::NotRunning; }, 10000) ||
        m_proc.state() == QProcess::NotRunning) {
        why = binary.toStdString() + " did not listen: " + m_proc.readAll().toStdString();
        return false;
    }
    return true;
}

std::string ProxyServer::StartDante(const char* method)
{
    QString conf = m_dir.filePath("danted.conf");
    std::string text = "logoutput: " + m_dir.filePath("danted.log").toStdString() +
                       "\n"
                       "internal: 127.0.0.1 port = " +
                       std::to_string(m_nPort) +
                       "\n"
                       "external: 127.0.0.1\n"
                       "clientmethod: none\n"
                       "socksmethod: " +
                       std::string(method) +
                       "\n"
                       "user.privileged: root\n"
                       "user.unprivileged: nobody\n"
                       "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                       "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect\n"
                       "  log: connect\n"
                       "}\n";
    if (!WriteText(conf, text))
        return "cannot write the danted config";
    std::string why;
    if (!Start("/usr/sbin/danted", {"-f", conf, "-N", "1", "-p", m_dir.filePath("danted.pid")}, why))
        return why;
    return {};
}

// Tries the danted log first and returns the first file that opens; returns an empty string when
// neither exists.
std::string ProxyServer::Log() const
{
    for (const char* name : {"danted.log", "tinyproxy.log"}) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().toStdString();
    }
    return {};
}

std::string ProxyServer::StartTinyproxy(uint16_t connectPort)
{
    QString conf = m_dir.filePath("tinyproxy.conf");
    // ConnectPort limits CONNECT requests to the single port given.
    std::string text = "Port " + std::to_string(m_nPort) +
                       "\n"
                       "Listen 127.0.0.1\n"
                       "Timeout 60\n"
                       "MaxClients 10\n"
                       "Allow 127.0.0.1\n"
                       "ConnectPort " +
                       std::to_string(connectPort) +
                       "\n"
                       "LogFile \"" +
                       m_dir.filePath("tinyproxy.log").toStdString() +
                       "\"\n"
                       "PidFile \"" +
                       m_dir.filePath("tinyproxy.pid").toStdString() + "\"\n";
    if (!WriteText(conf, text))
        return "cannot write the tinyproxy config";
    std::string why;
    if (!Start("/usr/bin/tinyproxy", {"-d", "-c", conf}, why))
        return why;
    return {};
}

} // namespace bvtest
