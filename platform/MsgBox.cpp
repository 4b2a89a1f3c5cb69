/*
 * Shows message boxes described by Windows-style type flags and returns the Windows id of the
 * chosen button. The answer comes from the queue filled by PushPromptAnswer if it holds one;
 * otherwise from the default button when there is no screen or no QApplication; otherwise from a
 * modal QMessageBox. Each call, whichever source answered, is appended to the log returned by
 * GetPromptLog. ClearPrompts empties both the queue and the log.
 */
#include "platform/MsgBox.h"

#include "platform/Wnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <deque>

namespace {
std::deque<int> g_answers;
std::vector<PromptRecord> g_log;

// The low four bits pick the button set; any other value gives a single OK.
std::vector<int> Buttons(UINT nType)
{
    switch (nType & 0x0F) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

// The "offscreen" and "minimal" platforms have no screen to show a box on.
bool Headless()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

// Any id not listed, IDNO included, maps to No.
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
} // namespace

// Bits 8 to 11 index the button set, and an index past its end falls back to the first button.
// Example: MB_YESNOCANCEL | 0x200 gives index 2, IDCANCEL; MB_YESNO | 0x300 gives index 3, so
// IDYES.
int DefaultPromptAnswer(UINT nType)
{
    const std::vector<int> b = Buttons(nType);
    const std::size_t i = (nType >> 8) & 0x0F;
    return i < b.size() ? b[i] : b[0];
}

void PushPromptAnswer(int nAnswer) { g_answers.push_back(nAnswer); }
const std::vector<PromptRecord>& GetPromptLog() { return g_log; }
void ClearPrompts()
{
    g_answers.clear();
    g_log.clear();
}

int MessageBox(HWND hWnd, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    const CString text(lpszText ? lpszText : "");
    const CString caption(lpszCaption ? lpszCaption : "");
    int answer = 0;
    // A queued answer wins even when a screen exists, and it is returned as given, without
    // checking it against the box's buttons.
    if (!g_answers.empty()) {
        answer = g_answers.front();
        g_answers.pop_front();
    } else if (Headless() || !QApplication::instance()) {
        answer = DefaultPromptAnswer(nType);
    } else {
        QMessageBox box;
        CWnd* pOwner = CWnd::FromHandle(hWnd);
        if (pOwner && pOwner->GetWidget())
            box.setParent(pOwner->GetWidget()->window(), Qt::Dialog);
        box.setText(QString::fromUtf8(text.c_str()));
        box.setWindowTitle(QString::fromUtf8(caption.c_str()));
        // Bits 4 to 7 pick the icon.
        const UINT icon = nType & 0xF0;
        box.setIcon(icon == MB_ICONHAND ? QMessageBox::Critical
                    : icon == MB_ICONQUESTION ? QMessageBox::Question
                    : icon == MB_ICONEXCLAMATION ? QMessageBox::Warning
                    : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                                 : QMessageBox::NoIcon);
        QMessageBox::StandardButtons buttons;
        for (int b : Buttons(nType))
            buttons |= ToQt(b);
        box.setStandardButtons(buttons);
        box.setDefaultButton(ToQt(DefaultPromptAnswer(nType)));
        const int r = box.exec();
        // IDCANCEL stands until a button of this type matches the result of exec().
        answer = IDCANCEL;
        for (int b : Buttons(nType))
            if (r == ToQt(b))
                answer = b;
        // closing a box without a Cancel button answers its only or last choice, as Esc does
        if (r != QMessageBox::Cancel && answer == IDCANCEL && (nType & 0x0F) == MB_OK)
            answer = IDOK;
    }
    // The log records the text after null was replaced by the empty string.
    g_log.push_back(PromptRecord{text, caption, nType, answer});
    return answer;
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    CWnd* pMain = nullptr;
    (void)pMain;
    return MessageBox(0, lpszText, nullptr, nType);
}
