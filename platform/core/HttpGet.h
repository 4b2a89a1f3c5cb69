// One HTTP GET into a file, on the event loop of the thread that starts it: the body is read in
// blocks of 1024 bytes into "<path>.part", progress is reported after each block, and the part
// file becomes the file only once the body came whole (as long as the server said) and its SHA-256
// matches the expected digest. A body longer than the caller allows is stopped before its excess is
// written (a declared length over it is refused as soon as the headers come), one that stalls (no byte
// within the stall time) is given up, and so is one slower than a minimum rate over its allowed
// length: the whole transfer has a grace time plus that length at that rate. A failure removes every
// byte written and says why.
#pragma once
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QFile;
class QTimer;

class CHttpGet : public QObject {
public:
    struct Result {
        bool bOk = false;
        int nStatus = 0;    // the HTTP status, 0 when none came
        std::string strWhy; // why it failed
    };
    // bytes so far and the length the server gave (-1 unknown)
    using Progress = std::function<void(std::int64_t, std::int64_t)>;
    using Done = std::function<void(const Result&)>;

    CHttpGet();
    ~CHttpGet() override;
    // false when a download runs already or the address is no http(s) address; maxBytes: the longest
    // body taken
    bool Start(const std::string& url, const std::string& path, const std::string& sha256, std::int64_t maxBytes,
               Progress progress, Done done);
    // the time without a byte after which a download is given up (for the next Start)
    void SetStallTimeout(int ms) { m_nStallMs = ms; }
    // the whole transfer's bound (for the next Start): graceMs plus the allowed length at bytesPerSecond
    void SetMinimumRate(std::int64_t bytesPerSecond, int graceMs)
    {
        m_nMinRate = bytesPerSecond > 0 ? bytesPerSecond : 1;
        m_nGraceMs = graceMs;
    }
    void Cancel();
    bool Running() const { return m_pReply != nullptr; }

    // What a new download is bounded by; tests shorten them for the downloads the program starts.
    struct Limits {
        int nStallMs;
        std::int64_t nMinRate; // bytes a second
        int nGraceMs;
    };
    static void SetDefaultLimits(const Limits& l);
    static Limits DefaultLimits();

    static constexpr std::int64_t kBlock = 1024;
    static constexpr int kStallMs = 60000;
    static constexpr std::int64_t kMinRate = 16 * 1024;
    static constexpr int kGraceMs = 60000;

private:
    void OnHeaders();
    bool OverLong();
    void OnReadable();
    void OnFinished();
    void Finish(Result r);
    void OnStalled();
    void OnTooSlow();

    std::unique_ptr<QNetworkAccessManager> m_pNet;
    QNetworkReply* m_pReply = nullptr;
    std::unique_ptr<QFile> m_pFile;
    std::string m_strPath, m_strDigest;
    std::unique_ptr<QTimer> m_pStall, m_pDeadline;
    std::int64_t m_nDone = 0, m_nTotal = -1, m_nMax = 0;
    int m_nStallMs = kStallMs;
    std::int64_t m_nMinRate = kMinRate;
    int m_nGraceMs = kGraceMs;
    bool m_bFailed = false, m_bTooLong = false, m_bStalled = false, m_bTooSlow = false;
    Progress m_fnProgress;
    Done m_fnDone;
};
