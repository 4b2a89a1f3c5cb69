// Helpers shared by the tests: a temporary program directory and rendering a window to PNG.
#pragma once
#include <QString>
#include <QTemporaryDir>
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

// Source and build directories as CTest passes them.
std::string sourceDir();
std::string binaryDir();

} // namespace bvtest
