// Pages drawn at device pixel ratio 2: a test executable that runs at that ratio sets it before its
// application starts (RunAtRatioTwo from a static of its own), renders a page, and has the same
// page rendered at ratio 1 by a run of the same test in a child process.
#pragma once
#include <QImage>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace bvtest {

// The thread sanitizer stops a process that starts a thread after it forked a child, as the next
// steps of a test (or the next test of the executable) would after the run at ratio 1: there the
// pictures are taken at ratio 2 only, and the other builds compare them with ratio 1.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kRunsAtRatioOne = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kRunsAtRatioOne = false;
#else
inline constexpr bool kRunsAtRatioOne = true;
#endif
#else
inline constexpr bool kRunsAtRatioOne = true;
#endif

// asks for ratio 2 unless the run was given a ratio (the child run at ratio 1); true
bool RunAtRatioTwo();
// the ratio the application draws at
double RunRatio();
// the current test run again at ratio 1 in a child process (its output forwarded); true when it passed
bool PassesAtRatioOne();
// the current test run again at ratio 1, where it leaves its picture under name; that picture
// (null when the run failed)
QImage RenderedAtRatioOne(const std::string& name);
// the page's picture at the ratio of the run, left under build/screens/<name>.png
QImage Shoot(QWidget* w, const std::string& name);
// A page at ratio 2 against the same page at ratio 1: twice the pixels each way, not the ratio 1
// picture scaled up (text and lines drawn anew at the finer grid, so many 2x2 blocks are not of
// one colour), and matching the ratio 1 picture where both are of one colour.
void ExpectSharpAtRatioTwo(const QImage& two, const QImage& one);
// Two pictures of one page at the same ratio agree within antialiasing: every pixel of one has its
// colour within `reach` device pixels of the same place in the other; how many pixels differ
long ExpectAgreeWithinAntialiasing(const QImage& a, const QImage& b, int reach = 2);
// The page shown by a window at ratio 2 (left as <name>_ratio2.png) is sharp against the same page
// at ratio 1 (the child run leaves <name>_ratio1.png and stops here), and agrees within
// antialiasing with what drawOwn draws of it on an image at ratio 2, when given
void ExpectPageSharpAtRatioTwo(QWidget* w, const std::string& name,
                               const std::function<void(QImage& own)>& drawOwn = nullptr);

} // namespace bvtest
