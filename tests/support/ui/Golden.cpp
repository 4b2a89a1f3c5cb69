/*
 * Checks a picture against a reference PNG stored under the source tree, or writes that reference
 * when BV_WRITE_GOLDEN is set. A mismatch leaves the actual picture and a diff image in the
 * screens folder. The window form shoots a widget at the run's device ratio and greys out the
 * masked rectangles. At ratio 2 it also reports whether the same test passed when rerun at ratio 1
 * in a child process.
 */
#include "tests/support/ui/Golden.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ui/HiDpi.h"

#include <QColor>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace bvtest {

namespace {

// Alpha is ignored, and a difference equal to the limit passes. With a limit of 24, red values 100
// and 124 match, but 100 and 125 differ.
bool Differ(QRgb a, QRgb b, int channel)
{
    return std::abs(qRed(a) - qRed(b)) > channel || std::abs(qGreen(a) - qGreen(b)) > channel ||
           std::abs(qBlue(a) - qBlue(b)) > channel;
}

} // namespace

void ExpectMatchesGolden(const QImage& actualIn, const std::string& folder, const std::string& name,
                         const GoldenTolerance& tol)
{
    ASSERT_FALSE(actualIn.isNull()) << name;
    // Converting both pictures to RGB32 makes pixel values comparable whatever format each was
    // loaded or grabbed in.
    const QImage actual = actualIn.convertToFormat(QImage::Format_RGB32);
    const std::filesystem::path dir = std::filesystem::path(sourceDir()) / "tests" / folder / "golden";
    const QString path = QString::fromStdString((dir / (name + ".png")).string());
    const char* write = std::getenv("BV_WRITE_GOLDEN");
    // Only the first character is checked: an unset, empty or "0" value compares, while "1" or
    // "yes" writes and returns without comparing.
    if (write && *write && *write != '0') {
        std::filesystem::create_directories(dir);
        // the smallest file PNG makes (quality 0: the strongest compression)
        ASSERT_TRUE(actual.save(path, "PNG", 0)) << path.toStdString();
        return;
    }
    QImage want(path);
    // A missing or unreadable reference loads as a null image, and the test stops here.
    ASSERT_FALSE(want.isNull()) << "no reference " << path.toStdString() << " (BV_WRITE_GOLDEN=1 writes it)";
    want = want.convertToFormat(QImage::Format_RGB32);
    const std::string stem = "golden_" + folder + "_" + name;
    const QString actualFile = screenFile(stem + "_actual");
    // When the sizes differ, no pixel-by-pixel diff is possible, so only the actual picture is
    // saved and the test stops.
    if (want.size() != actual.size()) {
        actual.save(actualFile);
        FAIL() << name << ": " << actual.width() << "x" << actual.height() << " against the reference's "
               << want.width() << "x" << want.height() << "; the picture is " << actualFile.toStdString();
    }
    long differ = 0;
    QImage diff(actual.size(), QImage::Format_RGB32);
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), b = want.pixel(x, y);
            if (Differ(a, b, tol.nChannel)) {
                ++differ;
                diff.setPixel(x, y, qRgb(255, 0, 0));
            } else {
                // Matching pixels show the reference at a third of its grey, so white (255)
                // becomes 85 and the red differences stand out.
                const int g = qGray(b) / 3;
                diff.setPixel(x, y, qRgb(g, g, g));
            }
        }
    // The share is truncated to whole pixels. With the default 0.001, an 820 by 460 picture of
    // 377200 pixels allows 377.
    const long allowed = static_cast<long>(tol.dShare * actual.width() * actual.height());
    if (differ > allowed) {
        const QString diffFile = screenFile(stem + "_diff");
        actual.save(actualFile);
        diff.save(diffFile);
        // The failure is non-fatal, so the rest of the test still runs after a visual mismatch.
        ADD_FAILURE() << name << ": " << differ << " pixels differ by more than " << tol.nChannel << " in a channel, "
                      << allowed << " allowed; the picture is " << actualFile.toStdString() << ", the differences "
                      << diffFile.toStdString() << ", the reference " << path.toStdString();
    }
}

void ExpectWindowMatchesGolden(QWidget* w, const std::string& folder, const std::string& name,
                               const GoldenTolerance& tol, const std::vector<QRect>& masks)
{
    ASSERT_NE(w, nullptr);
    // a caret that blinks is there at one shot and gone at the next; a focused field shows it
    // again at once
    if (QGuiApplication::styleHints()->cursorFlashTime() != 0) {
        // Setting the flash time to zero lasts for the process, so only the first window shot
        // needs to refocus.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        if (QWidget* f = QApplication::focusWidget()) {
            f->clearFocus();
            f->setFocus();
        }
    }
    // Any ratio other than exactly 2, including the child's 1, is named and compared as ratio1.
    const bool bTwo = RunRatio() == 2;
    const std::string shown = name + (bTwo ? "_ratio2" : "_ratio1");
    QImage shot = Shoot(w, folder + "_" + shown);
    if (!masks.empty()) {
        QPainter p(&shot); // the shot's ratio maps the logical rectangles
        for (const QRect& r : masks)
            p.fillRect(r, Qt::darkGray);
    }
    ExpectMatchesGolden(shot, folder, shown, tol);
    // The child compares its own ratio1 picture. Here only its exit status is checked, so its
    // failures appear in the forwarded output.
    if (bTwo && kRunsAtRatioOne) {
        EXPECT_TRUE(PassesAtRatioOne()) << name << " at ratio 1 (its failures are above)";
    }
}

} // namespace bvtest
