/*
 * Downloads one HTTP(S) body into a part file and moves it into place only after it passes every
 * check. Start opens the part file and sends the GET. The reply's header, readable and finished
 * signals then drive OnHeaders, OnReadable and OnFinished, while the stall and deadline timers
 * abort the reply and set a flag saying why. Once any failure flag is set, the handlers write
 * nothing more. OnFinished drains what is left, picks one reason in a fixed order, checks the
 * SHA-256, then renames or removes the part file; Finish calls the callback once. Cancel tears the
 * same state down without calling it.
 */
#include "platform/core/HttpGet.h"

#include "platform/core/FileIO.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {
// Each CHttpGet copies these in its constructor, so SetDefaultLimits only reaches objects made
// after it.
CHttpGet::Limits s_limits{CHttpGet::kStallMs, CHttpGet::kMinRate, CHttpGet::kGraceMs};
} // namespace

void CHttpGet::SetDefaultLimits(const Limits& l) { s_limits = l; }

CHttpGet::Limits CHttpGet::DefaultLimits() { return s_limits; }

CHttpGet::CHttpGet()
    : m_pNet(std::make_unique<QNetworkAccessManager>()), m_pStall(std::make_unique<QTimer>()),
      m_pDeadline(std::make_unique<QTimer>())
{
    m_pStall->setSingleShot(true);
    connect(m_pStall.get(), &QTimer::timeout, this, &CHttpGet::OnStalled);
    m_pDeadline->setSingleShot(true);
    connect(m_pDeadline.get(), &QTimer::timeout, this, &CHttpGet::OnTooSlow);
    m_nStallMs = s_limits.nStallMs;
    SetMinimumRate(s_limits.nMinRate, s_limits.nGraceMs);
}

CHttpGet::~CHttpGet() { Cancel(); }

// Every field a previous download left is reset here before the part file is truncated, so one
// object can run downloads one after another.
bool CHttpGet::Start(const std::string& url, const std::string& path, const std::string& sha256, std::int64_t maxBytes,
                     Progress progress, Done done)
{
    if (m_pReply)
        return false;
    const QUrl u(QString::fromStdString(url));
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")))
        return false;
    m_strPath = MapPath(path);
    m_strDigest = sha256;
    m_nDone = 0;
    m_nTotal = -1;
    m_nMax = maxBytes;
    m_bFailed = m_bTooLong = m_bStalled = m_bTooSlow = false;
    m_fnProgress = std::move(progress);
    m_fnDone = std::move(done);
    m_pFile = std::make_unique<QFile>(QString::fromStdString(m_strPath + ".part"));
    if (!m_pFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_pFile.reset();
        return false;
    }
    QNetworkRequest req(u);
    // Qt follows redirects under this policy except those from https to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_pReply = m_pNet->get(req);
    // Bounds what the reply buffers between reads to 16 blocks (16384 bytes); reading stops while
    // it is full.
    m_pReply->setReadBufferSize(16 * kBlock);
    connect(m_pReply, &QNetworkReply::metaDataChanged, this, &CHttpGet::OnHeaders);
    connect(m_pReply, &QNetworkReply::readyRead, this, &CHttpGet::OnReadable);
    connect(m_pReply, &QNetworkReply::finished, this, &CHttpGet::OnFinished);
    m_pStall->start(m_nStallMs);
    // a byte now and then keeps a stall away, never the whole transfer running longer than this
    const std::int64_t bound = m_nGraceMs + std::max<std::int64_t>(maxBytes, 0) * 1000 / m_nMinRate;
    m_pDeadline->start(static_cast<int>(std::min<std::int64_t>(bound, std::numeric_limits<int>::max())));
    return true;
}

void CHttpGet::Cancel()
{
    if (!m_pReply)
        return;
    m_pStall->stop();
    m_pDeadline->stop();
    // The reply pointer is cleared and the reply disconnected before abort, so the finished signal
    // abort raises never reaches OnFinished and no result is delivered.
    QNetworkReply* r = m_pReply;
    m_pReply = nullptr;
    r->disconnect(this);
    r->abort();
    r->deleteLater();
    if (m_pFile) {
        m_pFile->close();
        // A cancelled download leaves no part file behind.
        m_pFile->remove();
        m_pFile.reset();
    }
}

// the declared length, once known; true (and the transfer ended) when it is longer than the file can be
bool CHttpGet::OverLong()
{
    if (m_nTotal < 0) {
        const QVariant len = m_pReply->header(QNetworkRequest::ContentLengthHeader);
        if (len.isValid())
            m_nTotal = len.toLongLong();
    }
    // While no length is known m_nTotal stays -1, so only a declared length can trip this here.
    // Aborting emits finished, and OnFinished reports the too-long case.
    if (m_nTotal <= m_nMax)
        return false;
    m_bTooLong = true;
    m_pReply->abort();
    return true;
}

void CHttpGet::OnHeaders()
{
    if (!m_pReply || m_bFailed || m_bTooLong || m_bStalled || m_bTooSlow)
        return;
    const int status = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // a redirect's or an error's length says nothing about the file
    if (status >= 200 && status <= 299)
        OverLong();
}

void CHttpGet::OnReadable()
{
    if (!m_pReply || m_bFailed || m_bTooLong || m_bStalled || m_bTooSlow)
        return;
    const int status = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no headers have been parsed yet; that is let through. Any other non-2xx body
    // (an error page) is never written. OnFinished then reports the HTTP status, since it checks
    // that before m_bFailed.
    if (status != 0 && (status < 200 || status > 299)) {
        m_bFailed = true;
        return;
    }
    // longer than the file can be: not a byte more is written
    if (OverLong())
        return;
    // Any readable data counts as progress, so the stall timer restarts here and not per byte.
    m_pStall->start(m_nStallMs);
    char block[kBlock];
    while (m_pReply->bytesAvailable() > 0) {
        const qint64 n = m_pReply->read(block, kBlock);
        if (n <= 0)
            break;
        // With m_nMax 1000, m_nDone 900 and a block of 200, the block is dropped whole: the part
        // file keeps 900 bytes and the result is too long.
        if (m_nDone + n > m_nMax) {
            m_bTooLong = true;
            m_pReply->abort();
            return;
        }
        if (m_pFile->write(block, n) != n) {
            m_bFailed = true;
            m_pReply->abort();
            return;
        }
        m_nDone += n;
        if (m_fnProgress)
            m_fnProgress(m_nDone, m_nTotal);
    }
}

void CHttpGet::OnFinished()
{
    if (!m_pReply)
        return;
    // Takes in bytes that arrived with the finished signal before the reply goes away.
    OnReadable();
    Result r;
    r.nStatus = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool netError = m_pReply->error() != QNetworkReply::NoError;
    m_pStall->stop();
    m_pDeadline->stop();
    m_pReply->deleteLater();
    m_pReply = nullptr;
    m_pFile->close();
    // Timer and length flags come first, because the aborts behind them also leave a network error
    // and possibly a status. A bad status is checked before a write failure.
    if (m_bStalled) {
        r.strWhy = "下载超时";
    } else if (m_bTooSlow) {
        r.strWhy = "下载太慢";
    } else if (m_bTooLong) {
        r.strWhy = "文件超过预告长度";
    } else if (r.nStatus < 200 || r.nStatus > 299) {
        r.strWhy = r.nStatus ? "HTTP " + std::to_string(r.nStatus) : "连接失败";
    } else if (m_bFailed) {
        r.strWhy = "写文件失败";
    } else if (netError || (m_nTotal >= 0 && m_nDone != m_nTotal)) {
        // a body cut short is no file
        r.strWhy = "下载不完整";
    } else {
        QCryptographicHash h(QCryptographicHash::Sha256);
        if (m_pFile->open(QIODevice::ReadOnly))
            h.addData(m_pFile.get());
        m_pFile->close();
        const QByteArray d = h.result();
        // The digest is compared byte for byte with the raw 32-byte SHA-256 result, so the caller
        // passes the binary digest, not hex text.
        if (m_strDigest.size() != static_cast<std::size_t>(d.size()) ||
            std::string(d.constData(), static_cast<std::size_t>(d.size())) != m_strDigest)
            r.strWhy = "校验失败";
        else
            r.bOk = true;
    }
    if (r.bOk) {
        // QFile::rename fails when the target exists, so the old file is removed first; if the
        // rename still fails, the old file is already gone.
        QFile::remove(QString::fromStdString(m_strPath));
        if (!m_pFile->rename(QString::fromStdString(m_strPath))) {
            r.bOk = false;
            r.strWhy = "写文件失败";
        }
    }
    if (!r.bOk)
        m_pFile->remove();
    m_pFile.reset();
    Finish(std::move(r));
}

void CHttpGet::OnStalled()
{
    if (!m_pReply)
        return;
    m_bStalled = true;
    // Qt emits finished after abort; OnFinished reports the stall from the flag.
    m_pReply->abort(); // finishes the download as failed
}

void CHttpGet::OnTooSlow()
{
    if (!m_pReply)
        return;
    m_bTooSlow = true;
    m_pReply->abort(); // finishes the download as failed
}

void CHttpGet::Finish(Result r)
{
    // The callback is moved out and cleared before it runs. That way a second Finish calls
    // nothing, and a callback that starts another download keeps its new Done.
    Done done = std::move(m_fnDone);
    m_fnDone = nullptr;
    if (done)
        done(r);
}
