/*
 * Answers every prompt in a fixed order: a queued answer first, then the installed presenter, then
 * the box's default button. Each prompt is logged with the answer it got. The queue, log,
 * presenter and caption source are plain globals without a lock.
 */
#include "platform/core/MsgBox.h"
#include "platform/core/FileIO.h"

#include <deque>

namespace {
std::deque<int> g_answers;
std::vector<PromptRecord> g_log;
PromptPresenter g_pPresenter = nullptr;
const char* (*g_pfnPromptCaption)() = nullptr;

std::vector<int> Buttons(UINT nType)
{
    // The low four bits choose the button set; any other type gets a lone OK.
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

} // namespace

int DefaultPromptAnswer(UINT nType)
{
    const std::vector<int> b = Buttons(nType);
    // Bits 8 to 11 index the buttons: MB_YESNOCANCEL | MB_DEFBUTTON2 gives IDNO, while MB_YESNO |
    // MB_DEFBUTTON3 points past the list and gives the first button, IDYES.
    const std::size_t i = (nType >> 8) & 0x0F;
    return i < b.size() ? b[i] : b[0];
}

void SetPromptPresenter(PromptPresenter pfn) { g_pPresenter = pfn; }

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
    if (!g_answers.empty()) {
        answer = g_answers.front();
        g_answers.pop_front();
    } else if (g_pPresenter) {
        answer = g_pPresenter(hWnd, text, caption, nType, Buttons(nType));
    } else {
        answer = DefaultPromptAnswer(nType); // nobody to ask: the button Enter would press
    }
    g_log.push_back(PromptRecord{text, caption, nType, answer});
    return answer;
}

void ShowSaveFailure(std::string_view what, std::string_view winPath)
{
    MessageBox(0, SaveFailureText(what, winPath).c_str(), kSaveFailedCaption, MB_OK | MB_ICONERROR);
}

void SetPromptCaptionSource(const char* (*pfn)()) { g_pfnPromptCaption = pfn; }

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    // With no caption source the caption is null, which MessageBox turns into an empty caption.
    return MessageBox(0, lpszText, g_pfnPromptCaption ? g_pfnPromptCaption() : nullptr, nType);
}
