#include "platform/ui/Shell.h"

#include "platform/core/FileIO.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <strings.h>

bool OpenUrl(const std::string& url)
{
    const QUrl u(QString::fromStdString(url));
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(u);
}

namespace {

// What the shell's "open" does with a file that is there: a program starts as a process of its own
// (no shell reads its path, no arguments are taken from it), any other file opens in the desktop's
// application for it. False when there is nothing there or it does not start.
bool OpenFile(const std::string& winPath, const QString& workDir)
{
    const std::string p = MapPath(winPath);
    if (p.empty())
        return false;
    const QFileInfo fi(QString::fromStdString(p));
    if (!fi.exists())
        return false;
    if (fi.isFile() && fi.isExecutable())
        return QProcess::startDetached(fi.absoluteFilePath(), {}, workDir);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

std::string InFolder(const QString& folder, std::string rest)
{
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'))
        rest.erase(0, 1);
    return folder.toStdString() + "/" + rest;
}

} // namespace

bool StartProgram(const std::string& commandLine)
{
    const std::string& c = commandLine;
    // "%keyword%path": a folder of the user's desktop or of the installed programs
    if (!c.empty() && c[0] == '%') {
        if (const std::size_t end = c.find('%', 1); end != std::string::npos) {
            const std::string key = c.substr(1, end - 1), rest = c.substr(end + 1);
            if (strcasecmp(key.c_str(), "DeskTop") == 0)
                return OpenFile(InFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), rest), {});
            // the user's programs first, then those of every user
            for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
                if (OpenFile(InFolder(dir, rest), {}))
                    return true;
            return false;
        }
    }
    // as it stands, in the folder of its program: the part before the last separator ahead of ".e"
    QString workDir;
    std::size_t dot = c.find(".e");
    dot = std::min(dot, c.find(".E"));
    if (dot != std::string::npos)
        if (const std::size_t sep = c.find_last_of("\\/", dot); sep != std::string::npos && sep > 0)
            workDir = QString::fromStdString(MapPath(c.substr(0, sep)));
    return OpenFile(c, workDir);
}
