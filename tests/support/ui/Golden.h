// Pictures where the look is the behaviour, compared with a reference checked in next to the test
// (tests/<folder>/golden/<name>.png). A pixel differs when one of its channels is off by more than
// nChannel; the picture matches when no more than dShare of its pixels differ (antialiasing and
// blending may differ slightly between machines with the same fonts). On a mismatch the actual
// picture and a diff (differing pixels red over the dimmed reference) are left under build/screens/
// and the failure says where. BV_WRITE_GOLDEN=1 writes the references instead: a deliberate change
// of look regenerates them in the same commit.
#pragma once
#include <QImage>
#include <QRect>

#include <string>
#include <vector>

class QWidget;

namespace bvtest {

struct GoldenTolerance {
    int nChannel = 24;
    double dShare = 0.001;
};

// The picture against tests/<folder>/golden/<name>.png.
void ExpectMatchesGolden(const QImage& actual, const std::string& folder, const std::string& name,
                         const GoldenTolerance& tol = GoldenTolerance());

// A window's picture at device pixel ratios 1 and 2 against <name>_ratio1.png and <name>_ratio2.png:
// the test executable runs at ratio 2 (bvtest::RunAtRatioTwo from a static of its own) and runs the
// same test again at ratio 1 in a child process, which compares its own picture (not under the
// thread sanitizer). masks (in w's
// logical coordinates) are small parts that show the running clock, filled with one colour first.
// Text carets stop blinking, so a focused field looks the same at every shot.
void ExpectWindowMatchesGolden(QWidget* w, const std::string& folder, const std::string& name,
                               const GoldenTolerance& tol = GoldenTolerance(), const std::vector<QRect>& masks = {});

} // namespace bvtest
