// The keyboard wizard on the frame: the one code-input dialog the frame owns, the characters that
// open it, and what the frame does with its choice (a security, a command, a function key).
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

struct STOCKCODE;
class CCodeInputDlg;
class CWnd;

// the choice as the frame last applied it
extern DWORD g_dwLastWizardChoice;
// 0 none, 1 stock, 2 futures contract, 4 chosen from a quote list
extern int g_nWizardChoiceType;
extern const STOCKCODE* g_pWizardChoiceCode;
// the frame's "CODE" flag (command 32911)
extern BYTE g_bCodeFlag;

// What a wizard value asks for.
struct WizardAction {
    enum Kind { NOTHING, COMMAND, FUNCTION_KEY, SECURITY, NO_RECORD } kind = NOTHING;
    UINT nId = 0;                     // command id or virtual key
    int nType = 0;                    // security: 1 stock, 2 futures
    const STOCKCODE* pCode = nullptr; // security
};
WizardAction DecodeWizardChoice(DWORD v);

// where a security's Enter goes: the frame for list pages, the view for chart pages
bool EnterGoesToView(WORD activePageKind);

// the wizard's rows of the formula index found by name: every entry listed in the wizard (attribute
// bit 1 clear) of an indicator category (kind 9..60), handle 0x10001000 + its index
void CollectNamedEntries(CCodeInputDlg& dlg);

// the frame's one code-input dialog (created by the frame, destroyed with it)
CCodeInputDlg* FrameCodeInput();
BOOL CreateKeyboardWizardBar(CWnd* pFrame);
void DestroyKeyboardWizardBar();
// places the wizard above the status bar's right end and shows it, or hides it with 0
void ShowKeyboardWizardBar(int nCmdShow);
// a character typed on the frame: opens the wizard with it (Enter, Esc, space and Tab do not)
bool KeyboardWizardChar(UINT nChar);
// command 33199: applies the wizard's choice; a text when nothing matched
void ApplyWizardChoice(CWnd* pFrame, LPARAM typedText);
// while the wizard's Enter runs through a page first: the security it opens and how it was chosen;
// null otherwise
const STOCKCODE* WizardEnterChoice(int& type);
// the frame's keyboard input buffer is cleared and the wizard hidden
void ClearKeyboardInput();
