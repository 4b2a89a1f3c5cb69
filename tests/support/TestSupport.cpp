/*
 * Implements the test helpers: a temporary directory that is the current directory for its
 * lifetime, file access inside it, copies from the source tree's resources, clock pinning, and
 * event-loop waits. PinnedClock and PinDefaultMoment both end in PinClock with a time from
 * LocalMomentTime, so a PinnedClock's destructor moves the clock to the default moment, not to
 * whatever was pinned before it. WaitFor and Settle run the Qt event loop of the calling thread
 * and need the QCoreApplication that the test main creates.
 */
#include "tests/support/TestSupport.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace bvtest {

TempProgramDir::TempProgramDir()
{
    m_path = std::filesystem::path(m_dir.path().toStdString());
    // The previous directory is saved so that the destructor can return to it.
    m_prev = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
}

TempProgramDir::~TempProgramDir()
{
    // The error_code overload keeps the destructor from throwing when the previous directory no
    // longer exists.
    std::error_code ec;
    std::filesystem::current_path(m_prev, ec);
}

void TempProgramDir::write(const std::string& rel, const std::string& bytes) const
{
    auto p = m_path / rel;
    // Missing parent folders are created, and an existing file is truncated.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempProgramDir::read(const std::string& rel) const
{
    std::ifstream f(m_path / rel, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool TempProgramDir::exists(const std::string& rel) const { return std::filesystem::exists(m_path / rel); }

void TempProgramDir::copyResource(const std::string& name) const
{
    auto from = std::filesystem::path(sourceDir()) / "resources" / name;
    auto to = m_path / name;
    std::filesystem::create_directories(to.parent_path());
    // Copying the same resource twice replaces the earlier copy.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

void TempProgramDir::copyFrameResources() const
{
    for (const char* r :
         {"duZezera.cfg", "Menu.Cfg", "MenuTrade.Cfg", "InitColor.cfg", "JyTime.cfg", "NightTrade.cfg", "BlkIdSys.cfg",
          "BlkAttr.cfg", "bvterm.ini", "default.clr", "former.cfg", "FormFun.cfg", "Enter.dat", "Newsfl.cfg"})
        copyResource(r);
}

QString screenFile(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(sourceDir()) / "build" / "screens";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // "main" becomes "main.png" and "main.png" stays as it is; the name ".png" gets a second
    // suffix, because the name must be longer than four characters.
    const bool hasSuffix = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    return QString::fromStdString((dir / (hasSuffix ? name : name + ".png")).string());
}

std::time_t MomentTime(long long v) { return LocalMomentTime(v); }

PinnedClock::PinnedClock(long long yyyymmddhhmm) : m_nMoment(yyyymmddhhmm), m_tAt(MomentTime(yyyymmddhhmm))
{
    PinClock(m_tAt);
}

PinnedClock::~PinnedClock() { PinDefaultMoment(); }

std::string PinnedClock::StationTime() const { return std::to_string(m_nMoment); }

void PinDefaultMoment()
{
    // BV_TEST_MOMENT (yyyymmddhhmm) runs the tests that state no moment at another one
    const char* env = std::getenv("BV_TEST_MOMENT");
    // atoll yields 0 for an empty or non-numeric value; any value not above 190001010000 falls
    // back to kDefault.
    const long long at = env && *env ? std::atoll(env) : 0;
    PinClock(MomentTime(at > 190001010000LL ? at : moment::kDefault));
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    // A condition that already holds returns without running the loop; each pass handles events
    // for up to 10 ms and then sleeps 1 ms.
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void Settle()
{
    for (int round = 0; round < 2; ++round) {
        // shared: a marker that outlives a timed-out wait has somewhere to land
        auto back = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [back] { *back = true; }, Qt::QueuedConnection);
        // WaitFor's 15 s default applies and its result is ignored, so Settle returns after that
        // time even if the marker never comes back.
        WaitFor([&] { return *back; });
    }
}

std::string sourceDir()
{
    // The environment variable takes precedence over the compiled-in default.
    const char* s = getenv("BV_SOURCE_DIR");
    return s ? s : BV_DEFAULT_SOURCE_DIR;
}

std::string binaryDir()
{
    const char* s = getenv("BV_BINARY_DIR");
    return s ? s : BV_DEFAULT_BINARY_DIR;
}

} // namespace bvtest
