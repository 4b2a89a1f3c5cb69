// The terminal's executable: an application object over the main frame.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("行情交易终端"));
    w.setCentralWidget(new QLabel(QStringLiteral("行情交易终端")));
    w.showMaximized();
    // offscreen runs leave a screenshot and end by themselves
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QString shot = qEnvironmentVariable("BV_SCREENSHOT", QStringLiteral("screenshot.png"));
        int after = qEnvironmentVariableIntValue("BV_EXIT_AFTER_MS");
        QTimer::singleShot(after > 0 ? after : 3000, [&w, &app, shot] {
            w.grab().save(shot, "PNG");
            app.quit();
        });
    }
    return app.exec();
}
