/*
 * Saves a widget's grabbed picture as a PNG. It returns false for a null widget, an empty grab or
 * a failed save.
 */
#include "tests/support/TestSupport.h"

#include <QPixmap>
#include <QWidget>

namespace bvtest {

bool renderToPng(QWidget* w, const QString& file)
{
    if (!w)
        return false;
    QPixmap pm = w->grab();
    return !pm.isNull() && pm.save(file, "PNG");
}

} // namespace bvtest
