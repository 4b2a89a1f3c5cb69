// The keyboard wizard on the frame: the one code-input dialog the frame owns, the characters that
// open it, and what the frame does with its choice (a security, a command, a function key).
#pragma once
#include "platform/core/WinTypes.h"

#include <memory>
#include <string>

struct STOCKCODE;
class CCodeInputDlg;
class CWnd;

// The keyboard wizard's input buffer: up to 9 characters; in link mode 2 and above a text shorter
// than 7 characters is kept as a 7-byte key (code part NUL-padded). Clearing it drops the wizard's
// current choice.
struct KeyboardInput {
    int nLen = 0;
    char szText[10] = {};
    void Set(const char* text, int linkMode);
    void Clear();
};

// The wizard's state on the frame: its one code-input dialog (created by the frame, destroyed with
// it), the typed text and the choice as the frame applied it. One object, KeyboardWizard(), used on
// the GUI thread; the pages reach the choice and the link mode through the frame's services.
struct CKeyboardWizard {
    CKeyboardWizard();
    ~CKeyboardWizard();
    std::unique_ptr<CCodeInputDlg> pCodeInput;
    KeyboardInput keyInput;
    DWORD dwCode = static_cast<DWORD>(-1); // the wizard's current choice, -1 none
    DWORD dwLastChoice = 0xFFFFFFFF;       // the choice as the frame last applied it
    int nChoiceType = 0;                   // 0 none, 1 stock, 2 futures contract, 4 chosen from a quote list
    const STOCKCODE* pChoiceCode = nullptr;
    // how the linked security was chosen (the wizard's kind; above 3 a relative contract); Enter and
    // the deal keys read it, and Enter clears it
    int nLinkMode = 0;
    BYTE bCodeFlag = 0; // the frame's "CODE" flag (ID_CODE_FLAG)
    // the security the wizard's Enter is opening while a page handles that Enter first
    const STOCKCODE* pEnterChoice = nullptr;
    int nEnterChoiceType = 0;
};
CKeyboardWizard& KeyboardWizard();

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
// ID_WIZARD_CHOICE: applies the wizard's choice; a text when nothing matched
void ApplyWizardChoice(CWnd* pFrame, LPARAM typedText);
// while the wizard's Enter runs through a page first: the security it opens and how it was chosen;
// null otherwise
const STOCKCODE* WizardEnterChoice(int& type);
// the frame's keyboard input buffer is cleared and the wizard hidden
void ClearKeyboardInput();
