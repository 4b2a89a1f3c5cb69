#include "app/WizardChoice.h"
#include "pages/PageCommands.h"
#include "app/PageKinds.h"

#include "pages/CodeInputDlg.h"
#include "pages/PageServices.h"
#include "app/FrameBars.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/PagesController.h"
#include "charts/core/ChartChoices.h"
#include "formula/FormulaStore.h"
#include "market/Records.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"

#include <QWidget>

#include <cstring>
#include <memory>
#include <mutex>

CKeyboardWizard::CKeyboardWizard() = default;
CKeyboardWizard::~CKeyboardWizard() = default;

CKeyboardWizard& KeyboardWizard()
{
    static CKeyboardWizard s_wizard;
    return s_wizard;
}

void KeyboardInput::Set(const char* text, int linkMode)
{
    const int len = text ? static_cast<int>(std::strlen(text)) : 0;
    nLen = len;
    std::memset(szText, 0, sizeof szText);
    if (len > 9) {
        nLen = 9;
        std::memcpy(szText, text, 9);
    } else if (linkMode >= 2 && len < 7) {
        std::memcpy(szText, text, static_cast<std::size_t>(len)); // the rest of the 7 bytes stays 0
    } else if (len > 0) {
        std::memcpy(szText, text, static_cast<std::size_t>(len));
    }
}

void KeyboardInput::Clear()
{
    KeyboardWizard().dwCode = static_cast<DWORD>(-1);
    nLen = 0;
    std::memset(szText, 0, sizeof szText);
}

const STOCKCODE* WizardEnterChoice(int& type)
{
    type = KeyboardWizard().nEnterChoiceType;
    return KeyboardWizard().pEnterChoice;
}

WizardAction DecodeWizardChoice(DWORD v)
{
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    WizardAction a;
    if (v == 0xFFFFFFFF)
        return a;
    if (v >= 0x10001000 && v <= 0x100012FF) {
        a.kind = WizardAction::COMMAND;
        a.nId = v - 0x10001000 + ID_FORMULA_FIRST;
        return a;
    }
    if (v >= 0x100004F0 && v <= 0x100004FF) {
        a.kind = WizardAction::FUNCTION_KEY;
        a.nId = v - 0x10000480;
        return a;
    }
    if (v >= 0x10000000) {
        a.kind = WizardAction::COMMAND;
        a.nId = v - 0x10000000 + ID_COMMAND_FIRST;
        return a;
    }
    if (v >= 0x20000 && v - 0x20000 < static_cast<DWORD>(std::max(0, Securities().nQhCount)) && Securities().pQhCode) {
        a.nType = 2;
        a.pCode = &Securities().pQhCode[v - 0x20000];
    } else if (v >= 0x10000 && v < 0x20000 && v - 0x10000 < static_cast<DWORD>(std::max(0, Securities().nStockCount)) &&
               Securities().pStockCode) {
        a.nType = 1;
        a.pCode = &Securities().pStockCode[v - 0x10000];
    } else {
        a.pCode = Securities().pLinkStock;
    }
    a.kind = a.pCode ? WizardAction::SECURITY : WizardAction::NO_RECORD;
    return a;
}

bool EnterGoesToView(WORD kind)
{
    return kind == PAGE_KLINE || kind == PAGE_INDEX_KLINE || kind == PAGE_FUTURES_KLINE || IsListFamilyKind(kind);
}

void CollectNamedEntries(CCodeInputDlg& dlg)
{
    const CFormulaStore* store = g_pMainFrame ? g_pMainFrame->Formulas() : nullptr;
    for (int i = 0; store && i < store->GetCount() && i <= 0x2FF; ++i) {
        const FORMERINDEX& e = store->GetEntry(i);
        if ((e.byAttr & kFormerNoBlob) || e.byKind < 9 || e.byKind > 60)
            continue;
        dlg.AddItem(0x10001000 + static_cast<DWORD>(i), {store->GetName(i), "", store->GetDescription(i)}, 4, 0);
    }
}

CCodeInputDlg* FrameCodeInput() { return KeyboardWizard().pCodeInput.get(); }

BOOL CreateKeyboardWizardBar(CWnd* pFrame)
{
    g_pfnCollectNamedEntries = &CollectNamedEntries;
    // the frame's bundle
    KeyboardWizard().pCodeInput = std::make_unique<CCodeInputDlg>(CServicesOfWindow(pFrame).Services());
    if (!KeyboardWizard().pCodeInput->Create(pFrame)) {
        KeyboardWizard().pCodeInput.reset();
        return TRUE;
    }
    KeyboardWizard().pCodeInput->Clear();
    KeyboardWizard().pCodeInput->ShowWindow(SW_HIDE);
    return TRUE;
}

void DestroyKeyboardWizardBar()
{
    KeyboardWizard().pCodeInput.reset();
    g_pfnCollectNamedEntries = nullptr;
}

void ShowKeyboardWizardBar(int nCmdShow)
{
    CCodeInputDlg* d = FrameCodeInput();
    if (!d || !d->GetSafeHwnd())
        return;
    if (nCmdShow == 0) {
        d->ShowWindow(SW_HIDE);
        return;
    }
    if (g_pMainFrame && g_pMainFrame->StatusBar().GetSafeHwnd()) {
        // right end, just above the status bar, keeping its size
        CRect bar, me;
        g_pMainFrame->StatusBar().GetWindowRect(&bar);
        d->GetWindowRect(&me);
        d->SetWindowPos(nullptr, bar.right - me.Width(), bar.top - me.Height(), 0, 0,
                        0x0001 | 0x0004); // no size, no z-order
    }
    d->ShowInput(nCmdShow);
}

bool KeyboardWizardChar(UINT nChar)
{
    CCodeInputDlg* d = FrameCodeInput();
    if (!d || !d->GetSafeHwnd() || CWnd::GetFocus() == &d->m_edit)
        return false;
    // Enter, Esc, Tab, space and the other control characters type no code; Backspace only edits the
    // code of an open wizard
    constexpr UINT kDelChar = 0x7F;
    if ((nChar <= VK_SPACE || nChar == kDelChar) && (nChar != VK_BACK || !d->IsWindowVisible()))
        return false;
    ShowKeyboardWizardBar(SW_SHOW);
    d->TypeChar(nChar);
    return true;
}

void ClearKeyboardInput()
{
    KeyboardWizard().keyInput.Clear();
    ShowKeyboardWizardBar(0);
}

void ApplyWizardChoice(CWnd* pFrame, LPARAM typedText)
{
    CCodeInputDlg* d = FrameCodeInput();
    if (!pFrame)
        return;
    if (typedText) {
        // nothing matched: the text is kept as the frame's keyboard input
        KeyboardWizard().keyInput.Set(reinterpret_cast<const char*>(typedText), 0);
        ClearKeyboardInput();
        return;
    }
    const DWORD v = d ? d->m_dwChosen : 0xFFFFFFFF;
    KeyboardWizard().dwCode = v;
    KeyboardWizard().dwLastChoice = v;
    const WizardAction a = DecodeWizardChoice(v);
    CView* view = nullptr;
    if (auto* f = dynamic_cast<CFrameWnd*>(pFrame))
        view = f->GetActiveView();
    switch (a.kind) {
    case WizardAction::NOTHING:
        return;
    case WizardAction::COMMAND:
        ClearKeyboardInput();
        pFrame->PostMessage(WM_COMMAND, a.nId, 0);
        return;
    case WizardAction::FUNCTION_KEY: {
        // the command of the function key, on the page shown (the frame without one); a function key
        // that asks for no command does nothing
        ClearKeyboardInput();
        PageCommand c;
        if (PageCommandOfKey(a.nId, c))
            (view ? static_cast<CWnd*>(view) : pFrame)->PostMessage(WM_PAGE_COMMAND, static_cast<WPARAM>(c), 0);
        return;
    }
    case WizardAction::NO_RECORD:
        AfxMessageBox("CodeList Error");
        return;
    case WizardAction::SECURITY:
        break;
    }
    KeyboardWizard().nChoiceType = a.nType;
    KeyboardWizard().nLinkMode = a.nType; // how the linked security was chosen decides what Enter opens
    KeyboardWizard().pChoiceCode = a.pCode;
    Securities().pLinkStock = a.pCode;
    ClearKeyboardInput();
    KeyboardWizard().dwCode = v;
    // the page switch itself comes from the Enter logic of the page area; the page shown decides
    // whether it sees the Enter first (an editable list takes the security in)
    auto* frame = dynamic_cast<CMainFrame*>(pFrame);
    if (view && EnterGoesToView(GetViewRecord(view).wKind)) {
        // a list's own Enter links its current row: the frame opens the wizard's choice instead; a
        // chart's Enter (its trend and back) stands aside while the frame's state says so
        KeyboardWizard().pEnterChoice = a.pCode;
        KeyboardWizard().nEnterChoiceType = a.nType;
        ChartChoices().bEnterPassedOn = 1;
        view->SendMessage(WM_PAGE_COMMAND, static_cast<WPARAM>(PageCommand::OpenSelection), 0);
        ChartChoices().bEnterPassedOn = 0;
        KeyboardWizard().pEnterChoice = nullptr;
        KeyboardWizard().nEnterChoiceType = 0;
    } else if (frame) {
        frame->PageArea().RunPageCommand(PageCommand::OpenSelection);
    } else {
        pFrame->SendMessage(WM_PAGE_COMMAND, static_cast<WPARAM>(PageCommand::OpenSelection), 0);
    }
}
