// The desktop's message box behind every prompt; installed as the prompt presenter when the
// window layer is linked. Offscreen runs keep the default answer so they never block.
#include "platform/core/MsgBox.h"
#include "platform/ui/App.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace {
QMessageBox::StandardButton ToQt(int id)
{
    switch (id) {
    case IDOK:
        return QMessageBox::Ok;
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    default:
        return QMessageBox::No;
    }
}

bool Headless()
{
    return !QApplication::instance() || QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

int ShowPromptWindow(HWND hWnd, const CString& text, const CString& caption, UINT nType,
                     const std::vector<int>& buttons)
{
    if (Headless())
        return DefaultPromptAnswer(nType);
    int answer = 0;
    QMessageBox box;
    if (QWidget* owner = DialogOwnerWidget(CWnd::FromHandle(hWnd)))
        box.setParent(owner, Qt::Dialog);
    box.setText(QString::fromUtf8(text.c_str()));
    box.setWindowTitle(QString::fromUtf8(caption.c_str()));
    const UINT icon = nType & 0xF0;
    box.setIcon(icon == MB_ICONHAND          ? QMessageBox::Critical
                : icon == MB_ICONQUESTION    ? QMessageBox::Question
                : icon == MB_ICONEXCLAMATION ? QMessageBox::Warning
                : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                             : QMessageBox::NoIcon);
    QMessageBox::StandardButtons qtButtons;
    for (int b : buttons)
        qtButtons |= ToQt(b);
    box.setStandardButtons(qtButtons);
    box.setDefaultButton(ToQt(DefaultPromptAnswer(nType)));
    const int r = box.exec();
    answer = IDCANCEL;
    for (int b : buttons)
        if (r == ToQt(b))
            answer = b;
    // closing a box without a Cancel button answers its only or last choice, as Esc does
    if (r != QMessageBox::Cancel && answer == IDCANCEL && (nType & 0x0F) == MB_OK)
        answer = IDOK;
    return answer;
}
} // namespace

void InstallPromptWindow() { SetPromptPresenter(&ShowPromptWindow); }
