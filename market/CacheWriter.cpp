#include "market/CacheWriter.h"

#include "market/Log.h"
#include "platform/core/FileIO.h"

#include <filesystem>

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
        std::string old;
        const bool same = ReadFileBytes(path, old) && old == bytes;
        if (!same && !WriteFileAtomic(path, bytes))
            WriteLog("写初始化数据缓存失败");
        lk.lock();
        m_bBusy = false;
        if (m_aQueue.empty())
            m_cvIdle.notify_all();
    }
}
