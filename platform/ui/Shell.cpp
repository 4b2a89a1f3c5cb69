#include "platform/ui/Shell.h"

#include "platform/core/FileIO.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <strings.h>

bool OpenUrl(const std::string& url)
{
    const QUrl u(QString::fromStdString(url));
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(u);
}

bool StartProgram(const std::string& path)
{
    std::string p = path;
    static const char kDesk[] = "%DeskTop%";
    constexpr std::size_t n = sizeof kDesk - 1;
    if (p.size() >= n && strncasecmp(p.c_str(), kDesk, n) == 0) {
        std::string rest = p.substr(n);
        if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'))
            rest.erase(0, 1);
        p = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString() + "/" + rest;
    }
    p = MapPath(p);
    if (p.empty())
        return false;
    // the path is the program itself: no shell, no arguments taken from it
    return QProcess::startDetached(QString::fromStdString(p), {});
}
