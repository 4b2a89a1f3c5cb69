// The baseline of the start-up benchmark: a bare Qt window process of the program window's size
// (width and height as arguments) that reports the monotonic time of its first paint, as the program
// does, and waits to be ended.
#include <QApplication>
#include <QPaintEvent>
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
