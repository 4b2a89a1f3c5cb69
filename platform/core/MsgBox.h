// Every modal prompt of the program goes through MessageBox / AfxMessageBox.
// Tests answer prompts from a queue and read the log of what was shown; under the offscreen
// platform an empty queue gives the box's default button, so a run never blocks.
#pragma once
#include "platform/core/Message.h"
#include "platform/core/String.h"

#include <string_view>
#include <vector>

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_TOPMOST = 0x40000;

int MessageBox(HWND hWnd, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType);
// titled with the program's caption (see SetPromptCaptionSource)
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// A save that could not be written, told in a box titled kSaveFailedCaption: what failed, the file and
// why (SaveFailureText, platform/core/FileIO.h)
constexpr char kSaveFailedCaption[] = "保存失败";
void ShowSaveFailure(std::string_view what, std::string_view winPath);
// where AfxMessageBox takes its title: the program sets its caption's reader once it is assembled
void SetPromptCaptionSource(const char* (*pfn)());

struct PromptRecord {
    CString text;
    CString caption;
    UINT type;
    int answer;
};
// queues an answer for the next prompt (IDOK, IDYES, IDNO, IDCANCEL, ...)
void PushPromptAnswer(int nAnswer);
// the prompts shown so far, oldest first, with the answer each got
const std::vector<PromptRecord>& GetPromptLog();
void ClearPrompts(); // empties the log and the answer queue
// the button Enter would press: the MB_DEFBUTTONn of the box's buttons
int DefaultPromptAnswer(UINT nType);
// Who asks the user when no answer is queued: the window layer installs the desktop's box
// (InstallPromptWindow); without one the default button answers.
using PromptPresenter = int (*)(HWND hOwner, const CString& text, const CString& caption, UINT nType,
                                const std::vector<int>& buttons);
void SetPromptPresenter(PromptPresenter pfn);
void InstallPromptWindow(); // defined by the window layer
