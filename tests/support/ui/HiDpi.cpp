/*
 * Runs a test at device pixel ratio 2 through QT_SCALE_FACTOR, set before the application starts.
 * The same test is rerun at ratio 1 as a child process of this executable, filtered to the current
 * test. Shoot grabs a widget's picture and saves it. ExpectSharpAtRatioTwo checks the ratio-2
 * picture in 2 by 2 blocks against the ratio-1 one. ExpectAgreeWithinAntialiasing accepts a
 * differing pixel when its colour lies close by in the other picture.
 */
#include "tests/support/ui/HiDpi.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

namespace bvtest {

bool RunAtRatioTwo()
{
    // An existing value is kept, so a child started with "1" stays at ratio 1. The constant true
    // lets a static be initialized from the call.
    if (!std::getenv("QT_SCALE_FACTOR"))
        setenv("QT_SCALE_FACTOR", "2", 1);
    return true;
}

// Before any application exists, the ratio is taken as 1.0.
double RunRatio() { return qApp ? qApp->devicePixelRatio() : 1.0; }

QImage Shoot(QWidget* w, const std::string& name)
{
    // Pending layout and paint events are handled first so the grab shows the current state. A
    // failed save is reported without stopping the test.
    QCoreApplication::processEvents();
    QImage img = w->grab().toImage();
    EXPECT_TRUE(img.save(screenFile(name)));
    return img;
}

bool PassesAtRatioOne()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child inherits the environment except for the scale factor and runs only "Suite.Name" of
    // the current test.
    child.start(QCoreApplication::applicationFilePath(),
                {QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    // The wait lasts at most 240000 ms. A timeout, a crash or a non-zero exit code all count as
    // failing.
    return child.waitForFinished(240000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Reads back the picture the child's Shoot saved under the same name.
QImage RenderedAtRatioOne(const std::string& name) { return PassesAtRatioOne() ? QImage(screenFile(name)) : QImage(); }

void ExpectSharpAtRatioTwo(const QImage& twoIn, const QImage& oneIn)
{
    ASSERT_FALSE(oneIn.isNull()) << "the page at ratio 1";
    const QImage two = twoIn.convertToFormat(QImage::Format_RGB32);
    const QImage one = oneIn.convertToFormat(QImage::Format_RGB32);
    // The sizes must be exactly double. A 400 by 300 ratio-1 page needs 800 by 600, which gives
    // 120000 blocks.
    ASSERT_EQ(two.size(), one.size() * 2);
    long blocks = 0, mixed = 0, plain = 0, plainSame = 0;
    for (int y = 0; y + 1 < two.height(); y += 2)
        for (int x = 0; x + 1 < two.width(); x += 2) {
            ++blocks;
            const QRgb c = two.pixel(x, y);
            const bool uniform = two.pixel(x + 1, y) == c && two.pixel(x, y + 1) == c && two.pixel(x + 1, y + 1) == c;
            mixed += !uniform;
            // inside areas of one colour both pictures agree (backgrounds, fills, grid)
            bool area = true;
            for (int dy = -1; dy <= 1 && area; ++dy)
                for (int dx = -1; dx <= 1 && area; ++dx)
                    area = !one.valid(x / 2 + dx, y / 2 + dy) ||
                           one.pixel(x / 2 + dx, y / 2 + dy) == one.pixel(x / 2, y / 2);
            if (area && uniform) {
                ++plain;
                plainSame += c == one.pixel(x / 2, y / 2);
            }
        }
    // the ratio 1 picture scaled up has no mixed block at all
    EXPECT_GT(mixed, blocks / 400) << mixed << " of " << blocks << " blocks drawn finer than a logical pixel";
    EXPECT_GT(plain, blocks / 4);
    EXPECT_GT(plainSame, plain * 95 / 100) << plainSame << " of " << plain << " plain blocks keep their colour";
}

// The check runs one way only: each differing pixel of a must find its colour in b within a square
// of side 2·reach+1, 5 by 5 for reach 2. On a size mismatch it fails and returns 0.
long ExpectAgreeWithinAntialiasing(const QImage& aIn, const QImage& bIn, int reach)
{
    const QImage a = aIn.convertToFormat(QImage::Format_RGB32), b = bIn.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size())
        return 0;
    long differ = 0, far = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            ++differ;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx)
                    near = b.valid(x + dx, y + dy) && b.pixel(x + dx, y + dy) == a.pixel(x, y);
            far += !near;
        }
    EXPECT_EQ(far, 0) << differ << " pixels differ";
    return differ;
}

void ExpectPageSharpAtRatioTwo(QWidget* w, const std::string& name, const std::function<void(QImage& own)>& drawOwn)
{
    const bool bTwo = RunRatio() == 2;
    const QImage shot = Shoot(w, name + (bTwo ? "_ratio2" : "_ratio1"));
    // In the ratio-1 child, only the saved shot is needed; under the thread sanitizer, the ratio-1
    // comparison is skipped.
    if (!bTwo)
        return; // the run at ratio 1 the run at ratio 2 compares with
    if (kRunsAtRatioOne)
        ExpectSharpAtRatioTwo(shot, RenderedAtRatioOne(name + "_ratio1"));
    if (!drawOwn)
        return;
    QImage own(shot.size(), QImage::Format_RGB32);
    // With ratio 2 set on the image, drawOwn paints in the page's logical coordinates on the same
    // device grid as the shot.
    own.setDevicePixelRatio(2);
    own.fill(Qt::black);
    drawOwn(own);
    ExpectAgreeWithinAntialiasing(shot, own);
}

} // namespace bvtest
