// Helpers shared by the tests: a temporary program directory and rendering a window to PNG.
#pragma once
#include <QString>
#include <QTemporaryDir>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace bvtest {

// A fresh program directory; the current directory is moved there for the test's lifetime,
// since the program builds every path from the current directory.
class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    std::filesystem::path path() const { return m_path; }
    std::string file(const std::string& rel) const { return (m_path / rel).string(); }
    void write(const std::string& rel, const std::string& bytes) const;
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;
    // copies a file of resources/ into the program directory
    void copyResource(const std::string& name) const;
    // the settings files the main frame reads at its creation, as the run command lays them out
    void copyFrameResources() const;

private:
    QTemporaryDir m_dir;
    std::filesystem::path m_path;
    std::filesystem::path m_prev;
};

// Renders a widget (and its children) into a PNG file; returns false when nothing could be written.
bool renderToPng(QWidget* w, const QString& file);
// Where a test leaves the picture of a window for people to look at: build/screens/<name>.png (a
// name may carry the ".png" already)
// under the source tree (the folder is made when missing).
QString screenFile(const std::string& name);

// Window tests: presses and releases a mouse button at a widget point as the user would (a double
// click sends the second press as a double-click event); a key press with its text to w (or to the
// focus widget without w) and the release to whichever widget has the focus then.
void clickAt(QWidget* w, int x, int y, bool bDouble = false, bool bRight = false);
void typeKey(QWidget* w, int qtKey, const QString& text = QString(), bool bShift = false);

// Runs the event loop until done() holds or ms milliseconds passed; returns done().
bool WaitFor(const std::function<bool()>& done, int ms = 15000);
// Runs the event loop until everything posted before the call has been handled, and what that
// posted in turn (a marker posted now comes back, twice). A check that something does not happen
// follows it when whatever would make it happen was posted before the call.
void Settle();

// The moments of the Shanghai market's week a test runs at, as local yyyymmddhhmm: a Wednesday's
// session times (the stock exchanges trade 9:30-11:30 and 13:00-15:00, the futures' night session
// opens at 21:00) and a Saturday.
namespace moment {
constexpr long long kBeforeOpen = 202612090845;    // before the call auction
constexpr long long kMorning = 202612091015;       // the morning session
constexpr long long kLunchBreak = 202612091205;    // between the sessions
constexpr long long kAfternoon = 202612091420;     // the afternoon session
constexpr long long kAfterClose = 202612091700;    // the day is over, the night not begun
constexpr long long kNight = 202612092130;         // the futures' night session
constexpr long long kAfterMidnight = 202612100130; // the night session past midnight
constexpr long long kWeekend = 202612121100;       // a Saturday
// the moment every test runs at unless it states another (the test mains move the clock there)
constexpr long long kDefault = kAfterClose;
} // namespace moment

// A local yyyymmddhhmm as a time value.
std::time_t MomentTime(long long yyyymmddhhmm);

// Moves the program's clock (and with it the station, CTP front and gateway the test runs in its own
// process) to a local yyyymmddhhmm for the object's life; the clock runs on from there, and goes back
// to the default moment afterwards. A station started as a program takes the same moment from
// StationTime() (its --time option or BVSTATION_TIME).
class PinnedClock {
public:
    explicit PinnedClock(long long yyyymmddhhmm);
    ~PinnedClock();
    PinnedClock(const PinnedClock&) = delete;
    PinnedClock& operator=(const PinnedClock&) = delete;
    std::time_t At() const { return m_tAt; }
    std::string StationTime() const;

private:
    long long m_nMoment;
    std::time_t m_tAt;
};

// Moves the clock to the default moment (the test mains call it before any test), or to the
// yyyymmddhhmm of BV_TEST_MOMENT when it is set.
void PinDefaultMoment();

// Source and build directories as CTest passes them.
std::string sourceDir();
std::string binaryDir();

} // namespace bvtest
