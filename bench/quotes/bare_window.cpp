// The baseline of the start-up benchmark: a bare Qt window process of the program window's size
// (width and height as arguments) that paints what the program's first picture is, a screen of list
// rows of texts in the face the program draws its Chinese texts in, reports the monotonic time of its
// first paint, as the program does, and waits to be ended. (A window that drew no text skipped the
// font system's start, a third of the bare side's time on a fast machine.)
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class CBare : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setFont(QFont("WenQuanYi Micro Hei", 10));
        p.setPen(Qt::yellow);
        constexpr int kRow = 20, kCell = 80;
        for (int y = kRow; y < height(); y += kRow)
            for (int x = 0; x + kCell <= width(); x += kCell)
                p.drawText(x + 2, y - 5, QString::fromUtf8("浦发银行") + QString::number(600000 + y + x));
        p.end();
        if (m_bDone)
            return;
        m_bDone = true;
        QTimer::singleShot(0, [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::printf("first-paint %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
            std::fflush(stdout);
        });
    }
    bool m_bDone = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CBare w;
    w.resize(argc > 2 ? std::atoi(argv[1]) : 1000, argc > 2 ? std::atoi(argv[2]) : 700);
    w.show();
    return app.exec();
}
