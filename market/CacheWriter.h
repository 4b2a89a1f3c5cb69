// Writes the init caches on a thread of its own, so that the GUI thread never waits for the disk.
// Files are written in the order asked, each new and renamed over the old one; a file that already
// holds the bytes is left alone (an unchanged table is the rule from one start to the next).
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class CCacheWriter {
public:
    CCacheWriter() = default;
    CCacheWriter(const CCacheWriter&) = delete;
    CCacheWriter& operator=(const CCacheWriter&) = delete;
    // what was asked is written before the writer goes
    ~CCacheWriter();

    // name relative to the current directory, taken as it is now
    void Write(const std::string& name, std::string bytes);
    // returns once every file asked for is written (or its failure logged)
    void Flush();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_cvWork, m_cvIdle;
    std::deque<std::pair<std::string, std::string>> m_aQueue;
    bool m_bBusy = false, m_bStop = false;
    std::thread m_thread;
};
