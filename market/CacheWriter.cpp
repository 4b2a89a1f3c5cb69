#include "market/CacheWriter.h"

#include "market/Log.h"
#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// the file holds exactly these bytes; read a piece at a time, so that this thread's allocator never
// keeps a cache's size of memory
bool HoldsBytes(const std::string& path, const std::string& bytes)
{
    CReadFile f(path);
    if (!f.IsOpen() || f.Size() != bytes.size())
        return false;
    char piece[16384];
    for (std::size_t at = 0; at < bytes.size(); at += sizeof piece) {
        const std::size_t n = std::min(sizeof piece, bytes.size() - at);
        if (!f.Read(piece, n) || std::memcmp(piece, bytes.data() + at, n) != 0)
            return false;
    }
    return true;
}
} // namespace

CCacheWriter::~CCacheWriter()
{
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bStop = true;
    }
    m_cvWork.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CCacheWriter::Write(const std::string& name, std::string bytes)
{
    std::error_code ec;
    std::string path = std::filesystem::absolute(MapPath(name), ec).string();
    if (ec)
        path = MapPath(name);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_aQueue.emplace_back(std::move(path), std::move(bytes));
        // the thread starts with the first file; a writer that never writes never has one
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_cvWork.notify_one();
}

void CCacheWriter::Flush()
{
    std::unique_lock<std::mutex> lk(m_mutex);
    m_cvIdle.wait(lk, [this] { return m_aQueue.empty() && !m_bBusy; });
}

void CCacheWriter::Run()
{
    std::unique_lock<std::mutex> lk(m_mutex);
    for (;;) {
        m_cvWork.wait(lk, [this] { return m_bStop || !m_aQueue.empty(); });
        if (m_aQueue.empty())
            return; // stopped with nothing left
        auto [path, bytes] = std::move(m_aQueue.front());
        m_aQueue.pop_front();
        m_bBusy = true;
        lk.unlock();
        if (!HoldsBytes(path, bytes) && !WriteFileAtomic(path, bytes))
            WriteLog("写初始化数据缓存失败");
        std::string().swap(bytes);
        lk.lock();
        m_bBusy = false;
        if (m_aQueue.empty()) {
            m_cvIdle.notify_all();
#ifdef __GLIBC__
            // the init's large answers, the copies handed to this thread and the tables they replaced are
            // freed by now: their pages go back to the system rather than wait for allocations of that
            // size, which do not come again
            lk.unlock();
            malloc_trim(0);
            lk.lock();
#endif
        }
    }
}
