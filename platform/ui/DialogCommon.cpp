/*
 * Runs the file, colour and font choosers, each first taking the front of its own queue of test
 * answers and only otherwise opening the Qt dialog, which is skipped as cancelled on the offscreen
 * platform. The Push functions append to these file-scope queues and each DoModal pops one entry,
 * so answers are consumed in queue order, one per dialog, across all instances. File and font
 * dialogs bump their counter before any answer is looked at, so cancelled runs count too. Results
 * are 1 for OK and 2 for cancel, and the chosen path, colour or LOGFONT is stored only on OK.
 */
#include "platform/ui/DialogCommon.h"
#include "platform/ui/App.h"
#include "platform/core/FileIO.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <utility>

namespace {
// an answer without a path accepts what the dialog offers
std::deque<std::optional<CString>> g_fileAnswers;
// The path the most recent file DoModal offered, kept even when that dialog was then cancelled.
CString g_strLastOffer;
std::deque<std::pair<COLORREF, BOOL>> g_colorAnswers;
struct FontAnswer {
    QFont font;
    BOOL bOk;
};
std::deque<FontAnswer> g_fontAnswers;

// True under the offscreen platform, where no dialog is shown, so an unanswered one returns cancel
// instead of waiting.
bool Headless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// "desc|pattern|desc|pattern||" to Qt's "desc (pattern);;..."
QString QtFilter(const CString& f)
{
    const QStringList parts = QString::fromUtf8(f.c_str()).split('|');
    QStringList out;
    // Walks description/pattern pairs and stops at the first empty description, which the trailing
    // "||" produces. Example: "Text (*.txt)|*.txt;*.log|All|*.*||" gives "Text (*.txt *.log);;All
    // (*.*)": a description's own bracketed part is dropped and the pattern's semicolons become
    // spaces.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString pat = parts[i + 1];
        pat.replace(';', ' ');
        out << (parts[i].contains('(') ? parts[i].section('(', 0, 0).trimmed() : parts[i]) + " (" + pat + ")";
    }
    return out.join(QStringLiteral(";;"));
}
} // namespace

void PushFileDialogAnswer(const CString& strPath) { g_fileAnswers.emplace_back(strPath); }
void PushFileDialogOffered() { g_fileAnswers.emplace_back(std::nullopt); }
CString LastFileDialogOffer() { return g_strLastOffer; }

void PushFontDialogAnswer(const char* face, int nPixelHeight, bool bBold, BOOL bOk)
{
    QFont f(QString::fromUtf8(face));
    // A pixel height below 1 is raised to 1, since the font needs a positive size.
    f.setPixelSize(std::max(1, nPixelHeight));
    f.setBold(bBold);
    g_fontAnswers.push_back({f, bOk});
}

CFontDialog::CFontDialog(const LOGFONT* plfInitial, CWnd* pParentWnd) : m_pParent(pParentWnd)
{
    if (plfInitial)
        m_lf = *plfInitial;
}

namespace {
int g_nFontDialogs = 0;
}
int FontDialogsShown() { return g_nFontDialogs; }

INT_PTR CFontDialog::DoModal()
{
    ++g_nFontDialogs;
    QFont chosen;
    if (!g_fontAnswers.empty()) {
        const FontAnswer a = g_fontAnswers.front();
        g_fontAnswers.pop_front();
        // A queued cancel returns 2 and leaves m_lf as it was given.
        if (!a.bOk)
            return 2;
        chosen = a.font;
    } else {
        if (Headless())
            return 2;
        bool ok = false;
        chosen = QFontDialog::getFont(&ok, MakeQFont(m_lf), DialogOwnerWidget(m_pParent), QString(),
                                      QFontDialog::DontUseNativeDialog);
        if (!ok)
            return 2;
    }
    // the dialog speaks points where the font was given in pixels: a height is kept in pixels
    const int px = chosen.pixelSize() > 0 ? chosen.pixelSize() : chosen.pointSize() * 96 / 72;
    m_lf.lfHeight = -std::max(1, px);
    m_lf.lfWidth = 0;
    m_lf.lfWeight = chosen.bold() ? 700 : 400;
    m_lf.lfItalic = chosen.italic() ? 1 : 0;
    m_lf.lfUnderline = 0;
    m_lf.lfStrikeOut = 0;
    // a face name too long for the record is cut where a character ends
    QByteArray face = chosen.family().toUtf8();
    int n = std::min<int>(static_cast<int>(face.size()), LF_FACESIZE - 1);
    // Steps back over UTF-8 continuation bytes: a face of eleven three-byte characters is 33
    // bytes, the limit is 31, byte 31 continues the eleventh character, so n falls to 30 and ten
    // whole characters are kept.
    while (n > 0 && n < face.size() && (static_cast<unsigned char>(face[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(m_lf.lfFaceName, face.constData(), static_cast<std::size_t>(n));
    m_lf.lfFaceName[n] = 0;
    return 1;
}
void PushColorDialogAnswer(COLORREF clr, BOOL bOk) { g_colorAnswers.emplace_back(clr, bOk); }

CFileDialog::CFileDialog(BOOL bOpen, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags, LPCTSTR lpszFilter,
                         CWnd* pParentWnd)
    : m_bOpen(bOpen), m_strDefExt(lpszDefExt ? lpszDefExt : ""), m_strFileName(lpszFileName ? lpszFileName : ""),
      m_strFilter(lpszFilter ? lpszFilter : ""), m_dwFlags(dwFlags), m_pParent(pParentWnd)
{}

namespace {
int g_nFileDialogs = 0;
}
int FileDialogsShown() { return g_nFileDialogs; }

CString CFileDialog::OfferedPath() const
{
    namespace fs = std::filesystem;
    const fs::path dir(MapPath(m_strInitialDir.c_str()));
    const fs::path name(MapPath(m_strFileName.c_str()));
    if (name.empty())
        return dir.lexically_normal().string();
    std::error_code ec;
    // A candidate counts when it has no folder part or its folder is a directory; an error from
    // the check counts as absent.
    const auto there = [&](const fs::path& p) { return !p.has_parent_path() || fs::is_directory(p.parent_path(), ec); };
    // Example: start folder out, name sub/a.txt gives out/sub/a.txt if out/sub exists, else
    // out/a.txt if out exists, else a.txt.
    for (const fs::path& p : {name.is_absolute() ? name : dir / name, dir / name.filename()})
        if (there(p))
            return p.lexically_normal().string();
    return name.filename().string();
}

INT_PTR CFileDialog::DoModal()
{
    ++g_nFileDialogs;
    const CString offer = OfferedPath();
    g_strLastOffer = offer;
    QString path;
    if (!g_fileAnswers.empty()) {
        const std::optional<CString> a = g_fileAnswers.front();
        g_fileAnswers.pop_front();
        // An empty queued path leaves path empty, so the dialog reports cancel; a queued nullopt
        // takes the offer.
        path = QString::fromUtf8((a ? *a : offer).c_str());
    } else if (!Headless()) {
        QWidget* parent = DialogOwnerWidget(m_pParent);
        const QString title = QString::fromUtf8(m_strTitle.c_str());
        QFileDialog::Options opts;
        if (!(m_dwFlags & OFN_OVERWRITEPROMPT))
            opts |= QFileDialog::DontConfirmOverwrite;
        const QString start = QString::fromUtf8(offer.c_str());
        path = m_bOpen ? QFileDialog::getOpenFileName(parent, title, start, QtFilter(m_strFilter), nullptr, opts)
                       : QFileDialog::getSaveFileName(parent, title, start, QtFilter(m_strFilter), nullptr, opts);
    }
    // With default extension txt, an answer of report becomes report.txt below, while report.csv
    // keeps its own suffix.
    if (path.isEmpty())
        return 2; // IDCANCEL
    // a name typed without extension gets the default one
    if (!m_strDefExt.IsEmpty() && QFileInfo(path).suffix().isEmpty())
        path += '.' + QString::fromUtf8(m_strDefExt.c_str());
    m_strPath = path.toUtf8().toStdString();
    return 1; // IDOK
}

CString CFileDialog::GetFileExt() const
{
    return QFileInfo(QString::fromUtf8(m_strPath.c_str())).suffix().toUtf8().toStdString();
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD, CWnd* pParentWnd) : m_clr(clrInit), m_pParent(pParentWnd) {}

INT_PTR CColorDialog::DoModal()
{
    if (!g_colorAnswers.empty()) {
        const auto a = g_colorAnswers.front();
        g_colorAnswers.pop_front();
        // A queued refusal returns 2 and keeps the initial colour for GetColor.
        if (!a.second)
            return 2;
        m_clr = a.first;
        return 1;
    }
    if (Headless())
        return 2;
    const QColor init(GetRValue(m_clr), GetGValue(m_clr), GetBValue(m_clr));
    const QColor c = QColorDialog::getColor(init, DialogOwnerWidget(m_pParent));
    // The Qt dialog returns an invalid colour when closed without a choice, so it counts as
    // cancel.
    if (!c.isValid())
        return 2;
    m_clr = RGB(c.red(), c.green(), c.blue());
    return 1;
}
