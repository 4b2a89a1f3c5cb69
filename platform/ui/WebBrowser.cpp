/*
 * Shows the program's HTML in a read-only QTextBrowser that follows no link itself and fetches
 * every resource through loadResource, which passes only local paths that IsAllowedLocal places
 * inside a given folder. Clicked http and https links go to the desktop's URL handler, but not on
 * the offscreen platform. Navigate shows an allowed file as the page, or a web address as an
 * escaped link. Each refusal adds one to m_nRefused.
 */
#include "platform/ui/WebBrowser.h"

#include "platform/core/FileIO.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextBrowser>
#include <QUrl>

class CSafeTextBrowser : public QTextBrowser {
public:
    CSafeTextBrowser(QWidget* parent, CWebBrowser2* owner) : QTextBrowser(parent), m_pOwner(owner)
    {
        // With both off, a click only emits anchorClicked, so the browser never replaces its own
        // page.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
            // the web belongs to the user's browser; an unattended run opens nothing
            if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
                QGuiApplication::platformName() != QLatin1String("offscreen"))
                QDesktopServices::openUrl(url);
        });
    }
    // Any scheme other than a file or none, and any refused path, gets an empty QVariant, so
    // nothing is shown for it.
    QVariant loadResource(int type, const QUrl& url) override
    {
        if (url.isLocalFile() || url.scheme().isEmpty()) {
            const std::string path = url.isLocalFile() ? url.toLocalFile().toStdString() : url.path().toStdString();
            if (m_pOwner->IsAllowedLocal(path))
                return QTextBrowser::loadResource(type, QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        ++m_pOwner->m_nRefused;
        return QVariant();
    }

private:
    CWebBrowser2* m_pOwner;
};

BOOL CWebBrowser2::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CWebBrowser2::CreateWidget(QWidget* pParentWidget, DWORD)
{
    auto* b = new CSafeTextBrowser(pParentWidget, this);
    b->setReadOnly(true);
    return b;
}

void CWebBrowser2::SetHtml(const std::string& html)
{
    m_strHtml = html;
    if (auto* b = qobject_cast<QTextBrowser*>(GetWidget()))
        b->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
}

// canonicalFilePath resolves links and ".." and is empty for a missing file, which is then
// refused. The added slash keeps /a/bc.png out of folder /a/b, while /a/b/c.png passes.
bool CWebBrowser2::IsAllowedLocal(const std::string& path) const
{
    const QString canon = QFileInfo(QString::fromStdString(MapPath(path))).canonicalFilePath();
    if (canon.isEmpty())
        return false;
    for (const std::string& f : m_aFolders) {
        const QString dir = QFileInfo(QString::fromStdString(MapPath(f))).canonicalFilePath();
        if (!dir.isEmpty() && canon.startsWith(dir + QLatin1Char('/')))
            return true;
    }
    return false;
}

void CWebBrowser2::Navigate(const std::string& url)
{
    const QUrl u = QUrl::fromUserInput(QString::fromStdString(url));
    if (u.isLocalFile()) {
        std::string bytes;
        if (IsAllowedLocal(u.toLocalFile().toStdString()) && ReadFileBytes(u.toLocalFile().toStdString(), bytes)) {
            SetHtml(bytes);
            return;
        }
        ++m_nRefused;
        SetHtml("<p>无法显示页面</p>");
        return;
    }
    // Once escaped, the address cannot close the attribute or add markup to the page.
    const QString esc = u.toString().toHtmlEscaped();
    SetHtml(("<p><a href=\"" + esc + "\">" + esc + "</a></p>").toStdString());
}

std::string CWebBrowser2::PlainText() const
{
    if (auto* b = qobject_cast<QTextBrowser*>(GetWidget()))
        return b->toPlainText().toStdString();
    return {};
}

void CWebBrowser2::SetFontPoints(int points)
{
    if (auto* b = qobject_cast<QTextBrowser*>(GetWidget())) {
        QFont f = b->font();
        f.setPointSize(points);
        b->setFont(f);
    }
}
