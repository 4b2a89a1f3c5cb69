/*
 * Implements a keyboard-wizard popup: an edit box over a grid whose rows are securities, futures
 * contracts and wizard commands, each keyed by a handle whose range says which table it came from.
 * RefreshFromTables refills the grid through FillCodeInputRows only when the shared security
 * tables or the menu commands have changed. Each edit change runs Search, which filters rows while
 * holding the tables' recursive mutex. Filter keys typed in the edit box become WM_COMMAND
 * messages that ApplyFilter turns into row visibility by handle range or market, while Enter and
 * the choosing keys report a chosen handle or the typed text to the owner. Every loss of focus
 * funnels into one posted check, which hides the dialog once focus has left it and auto-hide is
 * on.
 */
#include "pages/CodeInputDlg.h"

#include "pages/FrameServices.h"
#include "pages/core/DialogChoices.h"
#include "platform/ui/AppFrame.h"
#include "pages/MainFrameFiles.h"
#include "pages/Menus.h"
#include "market/Records.h"
#include "market/StockTables.h"
#include "platform/core/Codec.h"
#include "platform/core/Resource.h"
#include "platform/ui/Menu.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

// Registers the dialog template and the market menu together; both registrations sit behind the
// template lookup, so constructing several dialogs registers each resource once.
void RegisterCodeInputTemplate()
{
    if (FindDialogTemplate(IDD_CODE_INPUT))
        return;
    // The range and empty-contract labels carry SS_NOTIFY so that clicks reach OnCommand as
    // STN_CLICKED; the middle label shows the current filter text.
    RegisterDialogTemplate(IDD_CODE_INPUT,
                           DialogTemplate{"键盘精灵",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          150,
                                          150,
                                          {{IDC_CODE_RANGE, "static", "范围(`)", SS_NOTIFY, 3, 3, 32, 10},
                                           {IDC_CODE_FILTER_LABEL, "static", "全部", 0, 38, 3, 70, 10},
                                           {IDC_CODE_EMPTY, "static", "空合约", SS_NOTIFY, 116, 3, 32, 10}}});
    // The text after each tab names the character that CCodeEdit::PreTranslateMessage maps to the
    // same command; the last entry has no key.
    RegisterMenuResource(IDR_CODE_MARKET_MENU, {{0, MF_POPUP, 0, "市场"},
                                                {1, MF_STRING, ID_CODE_FILTER_ALL, "全部\t\t/"},
                                                {1, MF_STRING, ID_CODE_FILTER_FUTURES, "中国期货\t\t;"},
                                                {1, MF_STRING, ID_CODE_FILTER_STOCKS, "沪深证券\t\t."},
                                                {1, MF_STRING, ID_CODE_FILTER_OTHER, "非沪深券\t\t,"},
                                                {1, MF_STRING, ID_CODE_FILTER_HK, "香港股票"}});
}

// Returns the label for a fixed filter command, or null for per-market commands, whose label
// ApplyFilter takes from the exchange table instead.
const char* FilterText(UINT id)
{
    switch (id) {
    case ID_CODE_FILTER_ALL:
        return "全部";
    case ID_CODE_FILTER_FUTURES:
        return "中国期货";
    case ID_CODE_FILTER_STOCKS:
        return "沪深证券";
    case ID_CODE_FILTER_OTHER:
        return "非沪深券";
    case ID_CODE_FILTER_HK:
        return "香港股票";
    default:
        return nullptr;
    }
}

// Byte 0 of the key is the market, as Lookup reads it, and the code follows; strnlen stops at six,
// so a code that fills all six bytes without a terminator is still cut correctly.
std::string CodeOfKey(const BYTE* key)
{
    return std::string(reinterpret_cast<const char*>(key + 1), strnlen(reinterpret_cast<const char*>(key + 1), 6));
}
} // namespace

// Resolves a row handle with the same encoding FillCodeInputRows uses: 0x20000+i is futures entry
// i and 0x10000+i is stock entry i. Any other handle, an index past the count, or a missing table
// returns false. Example: h = 0x20003 with nQhCount 10 reads futures entry 3. The mutex is
// recursive and is the same one Search and Choose hold, so calling this from inside them does not
// block.
bool CTableSecurityLookup::Lookup(DWORD h, SecurityFacts& f) const
{
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    const STOCKCODE* c = nullptr;
    // std::max(0, ...) keeps a negative count from turning into a huge unsigned bound.
    if (h >= 0x20000 && h < 0x20000 + static_cast<DWORD>(std::max(0, m_services.Securities().nQhCount)) &&
        m_services.Securities().pQhCode) {
        const DWORD i = h - 0x20000;
        c = &m_services.Securities().pQhCode[i];
        // Without the information table, bInfoKind and chName2 keep whatever values the caller's
        // SecurityFacts already had.
        if (m_services.Securities().pQhInfo) {
            f.bInfoKind = m_services.Securities().pQhInfo[i].bKind;
            f.chName2 = m_services.Securities().pQhInfo[i].szName[1];
        }
    } else if (h >= 0x10000 && h < 0x20000 &&
               h - 0x10000 < static_cast<DWORD>(std::max(0, m_services.Securities().nStockCount)) &&
               m_services.Securities().pStockCode) {
        c = &m_services.Securities().pStockCode[h - 0x10000];
    }
    if (!c)
        return false;
    f.bMarket = c->abKey[0];
    // Six bytes are copied and index 6 is terminated, so a code of exactly six characters still
    // ends in a terminator.
    std::memcpy(f.szCode, c->abKey + 1, 6);
    f.szCode[6] = 0;
    return true;
}

// ---------------------------------------------------------------- the edit box

BOOL CCodeEdit::PreTranslateMessage(MSG* pMsg)
{
    // Only characters aimed at this edit box are handled; every other message falls through
    // untouched.
    if (pMsg->message != WM_CHAR || pMsg->hwnd != m_hWnd)
        return FALSE;
    UINT cmd = 0;
    switch (pMsg->wParam) {
    case ',':
        cmd = ID_CODE_FILTER_OTHER;
        break;
    case '.':
        cmd = ID_CODE_FILTER_STOCKS;
        break;
    case '/':
        cmd = ID_CODE_FILTER_ALL;
        break;
    case ';':
        cmd = ID_CODE_FILTER_FUTURES;
        break;
    case '`':
        cmd = ID_CODE_FILTER_MENU;
        break;
    default:
        return FALSE;
    }
    // The command is posted, so the dialog handles the filter after this character message is
    // finished; returning TRUE keeps the key's character out of the text.
    if (CWnd* p = GetParent())
        p->PostMessage(WM_COMMAND, cmd, 0);
    return TRUE;
}

LRESULT CCodeEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // characters handed on as messages are typed here; real key presses reach the edit control itself
    if (message == WM_CHAR && (lParam & SYNTHETIC_KEY) == SYNTHETIC_KEY) {
        // Returning 0 here keeps the base edit control from inserting the same character a second
        // time.
        TypeChar(static_cast<UINT>(wParam));
        return 0;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

void CCodeEdit::TypeChar(UINT ch)
{
    // Backspace with an empty selection first widens the selection one character to the left, so
    // ReplaceSel deletes that character; at position 0 nothing is removed.
    if (ch == VK_BACK) {
        int a = 0, b = 0;
        GetSel(a, b);
        if (a == b && a > 0)
            SetSel(a - 1, b);
        ReplaceSel("");
    } else if (ch >= 0x20 && ch != 0x7F) {
        const QString s(QChar(static_cast<char16_t>(ch)));
        ReplaceSel(s.toUtf8().constData());
    }
}

// ---------------------------------------------------------------- the dialog

CCodeInputDlg::CCodeInputDlg(const CPageServices& services) : CDialog(IDD_CODE_INPUT, nullptr), CGivenServices(services)
{
    // Registering in the constructor makes the template exist before Create calls
    // CreateFromTemplate.
    RegisterCodeInputTemplate();
}

CCodeInputDlg::~CCodeInputDlg()
{
    if (m_grid.GetSafeHwnd())
        m_grid.DestroyWindow();
    if (m_edit.GetSafeHwnd())
        m_edit.DestroyWindow();
}

BOOL CCodeInputDlg::Create(CWnd* pOwner)
{
    // m_pOwnerWnd receives every choice and notice message; wherever it is null, those messages go
    // to the parent window instead.
    m_pOwnerWnd = pOwner;
    if (!CreateFromTemplate(pOwner))
        return FALSE;
    SetOwner(pOwner);
    return TRUE;
}

BOOL CCodeInputDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Positions are given in dialog units; OnSize rebuilds the same rectangles and reuses their
    // left margin as the right and bottom margins.
    const CRect rcEdit = DialogUnitsToPixels(CRect(3, 15, 147, 28));
    const CRect rcList = DialogUnitsToPixels(CRect(3, 31, 147, 147));
    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, rcEdit, this, IDC_CODE_EDIT);
    m_grid.m_bMode = 16;
    // The grid resolves row handles through m_lookup, which reads the same tables that
    // FillCodeInputRows indexes.
    m_grid.SetSecurityLookup(&m_lookup);
    m_grid.SetColumnCount(3);
    m_grid.Create(rcList, this, IDC_CODE_LIST, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER);
    m_grid.SetGridLines(0);
    m_grid.SetColumnWidth(0, 60, FALSE);
    // Width 0 hides the tag column while its text stays in each row.
    m_grid.SetColumnWidth(1, 0, FALSE);
    m_grid.SetColumnWidth(2, 160, FALSE);
    FitNameColumn();
    // Starting state: auto-hide on, no Escape notice, no chosen handle (0xFFFFFFFF, the value
    // Choose also stores when only text is chosen), and the all-markets filter.
    m_bAutoHide = 1;
    m_bEscNotify = 0;
    m_dwChosen = 0xFFFFFFFF;
    m_nFilterCmd = ID_CODE_FILTER_ALL;
    m_strFilterLabel = "全部";
    SetDlgItemText(IDC_CODE_FILTER_LABEL, m_strFilterLabel.c_str());
    return TRUE;
}

void CCodeInputDlg::OnSize(UINT, int cx, int cy)
{
    if (!m_grid.GetSafeHwnd() || cx <= 0 || cy <= 0)
        return;
    const CRect rcEdit = DialogUnitsToPixels(CRect(3, 15, 147, 28));
    const CRect rcList = DialogUnitsToPixels(CRect(3, 31, 147, 147));
    // Both widths are cx less a margin on each side; for example, cx = 300 with a 6-pixel margin
    // gives 288. The list height is clamped at 0 so a tiny window cannot produce a negative
    // height.
    m_edit.MoveWindow(rcEdit.left, rcEdit.top, cx - 2 * rcEdit.left, rcEdit.Height());
    m_grid.MoveWindow(rcList.left, rcList.top, cx - 2 * rcList.left, std::max(0, cy - rcList.top - rcEdit.left));
    FitNameColumn();
}

void CCodeInputDlg::FitNameColumn()
{
    // the name column takes what the code column leaves of the list's width
    CRect rc;
    m_grid.GetClientRect(&rc);
    // Example: a client width of 250 with code 60 and tag 0 gives a name width of 190. The width
    // never drops below 40, so a narrow list scrolls instead. The width is set only when it
    // changes, which avoids needless redraws.
    const int w = std::max(40, static_cast<int>(rc.Width()) - m_grid.GetColumnWidth(0) - m_grid.GetColumnWidth(1));
    if (w != m_grid.GetColumnWidth(2)) {
        m_grid.SetColumnWidth(2, w, TRUE);
        m_grid.ResetScrollBarsNow();
    }
}

bool CCodeInputDlg::OwnerIsFrame() const
{
    // Choose handles keys other than Enter only when this returns true, meaning the owner is the
    // main frame window.
    IFrameServices* f = Services().Frame();
    return m_pOwnerWnd && f && m_pOwnerWnd == static_cast<CWnd*>(f->FrameWnd());
}

void CCodeInputDlg::ShowInput(int nCmdShow)
{
    if (!GetSafeHwnd())
        return;
    // Rows are refreshed and the text cleared only when the dialog was hidden, so showing an
    // already visible dialog keeps what was typed; focus then goes to the edit box.
    if (nCmdShow == SW_SHOW) {
        if (!IsWindowVisible()) {
            RefreshFromTables();
            m_edit.SetWindowText("");
        }
        ShowWindow(SW_SHOW);
        GetWidget()->activateWindow();
        GetWidget()->raise();
        m_edit.SetFocus();
        return;
    }
    // Any other nCmdShow hides the dialog, but only when auto-hide is on.
    if (m_bAutoHide)
        ShowWindow(SW_HIDE);
}

void CCodeInputDlg::SetInputText(const char* text)
{
    m_edit.SetWindowText(text ? text : "");
    // The caret moves past the last byte so that further typing appends.
    if (text && *text) {
        const int n = static_cast<int>(std::strlen(text));
        m_edit.SetSel(n, n);
    }
}

int CCodeInputDlg::AddItem(DWORD handle, const std::vector<std::string>& texts, BYTE flag1, BYTE flag2)
{
    // The row is appended and then set a second time with flag2, which AppendKeyedRow does not
    // take; a negative row is returned unchanged and nothing is set.
    const int row = m_grid.AppendKeyedRow(handle, texts, flag1, 0);
    if (row >= 0)
        m_grid.SetKeyedRow(row, handle, texts, flag1, 0, flag2);
    return row;
}

int CCodeInputDlg::RemoveRange(DWORD lo, DWORD hi) { return m_grid.DeleteRowsByKeyRange(lo, hi); }

void CCodeInputDlg::RemoveItem(DWORD handle)
{
    if (const int r = m_grid.FindRowByKey(handle); r >= 0) {
        m_grid.DeleteRow(r);
        m_grid.Invalidate();
    }
}

void CCodeInputDlg::SelectRow(int row)
{
    // Rows out of range are ignored; otherwise one row is selected and its first cell gets focus.
    if (row >= 0 && row < m_grid.GetRowCount()) {
        m_grid.SelectRows(row, row);
        m_grid.SetFocusCell(row, 0);
        m_grid.Invalidate();
    }
}

void CCodeInputDlg::Clear()
{
    m_grid.DeleteNonFixedRows();
    m_grid.Invalidate();
}

std::string CCodeInputDlg::TypedText() const
{
    // Before the edit box exists, this returns the text last saved by Search or Choose; otherwise
    // it returns the live text cut to 29 bytes.
    if (!m_edit.GetSafeHwnd())
        return m_szTyped;
    std::string t = m_edit.GetWindowText().c_str();
    if (t.size() > 29)
        t.resize(29);
    return t;
}

int CCodeInputDlg::Search(int flags)
{
    std::string t = TypedText();
    // The raw text is saved in m_szTyped, while the search uses an upper-cased copy so the case of
    // typed letters does not matter.
    std::snprintf(m_szTyped, sizeof m_szTyped, "%s", t.c_str());
    for (char& c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // the lookups of one search see one state of the tables
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    // FilterRows returns the best row, or a negative value when none matches; its flags pass
    // straight through from the caller.
    const int best = m_grid.FilterRows(t.c_str(), flags);
    FitNameColumn();
    return best;
}

// The return value tells PreTranslateMessage whether the key was consumed; FALSE lets the
// character be typed. Keys other than Enter are handled only when the owner is the frame.
BOOL CCodeInputDlg::Choose(UINT key)
{
    if (key != VK_RETURN && !OwnerIsFrame())
        return FALSE;
    CWnd* owner = m_pOwnerWnd ? m_pOwnerWnd : GetParent();
    int row = m_grid.GetFirstSelectableRow();
    const bool editFocused = CWnd::GetFocus() == &m_edit;
    // When nothing is selectable and the edit box has focus, a fresh search runs, so text that has
    // not been filtered yet can still pick a row.
    if (row < 0 && editFocused)
        row = Search();
    const std::string typed = TypedText();
    std::snprintf(m_szTyped, sizeof m_szTyped, "%s", typed.c_str());
    // With a row, the handle is stored in m_dwChosen and lParam is 0. With no row but some text,
    // m_dwChosen is 0xFFFFFFFF and lParam points at m_szTyped, so the owner can tell the two cases
    // apart. With no row and no text, nothing is sent, but Enter is still consumed.
    if (key == VK_RETURN) {
        if (row >= 0) {
            m_dwChosen = m_grid.GetRowKey(row);
            if (owner)
                owner->SendMessage(WM_COMMAND, ID_WIZARD_CHOICE, 0);
        } else if (!typed.empty()) {
            m_dwChosen = 0xFFFFFFFF;
            if (owner)
                owner->SendMessage(WM_COMMAND, ID_WIZARD_CHOICE, reinterpret_cast<LPARAM>(m_szTyped));
        }
        return TRUE;
    }
    if (key == '=') {
        // The lock covers the check and the capture of table pointers, so m_pChosenCode and
        // m_pChosenInfo point into the same table state the check saw.
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        auto relative = [this](DWORD h) {
            SecurityFacts f;
            // A row qualifies only if it is a futures handle, its market lies among those the
            // futures filter uses, and bit 0 of its info kind is set. When exactly one character
            // was typed, the contract's second name character must also be a digit.
            if (!m_lookup.Lookup(h, f) || h < 0x20000 || f.bMarket < 48 || f.bMarket > 53 || !(f.bInfoKind & 0x01))
                return false;
            return std::strlen(m_szTyped) != 1 || (f.chName2 >= '0' && f.chName2 <= '9');
        };
        DWORD h = row >= 0 ? m_grid.GetRowKey(row) : 0xFFFFFFFF;
        if (!relative(h)) {
            // If the selected row does not qualify, a search with flag 0x02 runs and its best row
            // is taken; afterwards only the futures range is checked.
            row = Search(0x02);
            if (row < 0)
                return FALSE;
            h = m_grid.GetRowKey(row);
        }
        // i wraps around for handles below 0x20000, which is why that case is tested separately.
        // Example: h = 0x20005 with a count of 3 gives i = 5, which is not below 3, so the result
        // is FALSE.
        const DWORD i = h - 0x20000;
        if (h < 0x20000 || i >= static_cast<DWORD>(std::max(0, Services().Securities().nQhCount)))
            return FALSE;
        m_dwChosen = h;
        m_pChosenCode = Services().Securities().pQhCode ? &Services().Securities().pQhCode[i] : nullptr;
        m_pChosenInfo = Services().Securities().pQhInfo ? &Services().Securities().pQhInfo[i] : nullptr;
        // The owner is notified by a post and reads m_dwChosen and the chosen pointers afterwards.
        if (owner)
            owner->PostMessage(WM_CODE_INPUT_NOTICE, 40, 61);
        return TRUE;
    }
    // The remaining choosing keys, '[', '\\' and ']', reach the owner as notice 32 with the key in
    // lParam.
    if (owner)
        owner->PostMessage(WM_CODE_INPUT_NOTICE, 32, static_cast<LPARAM>(key));
    return TRUE;
}

void CCodeInputDlg::TypeChar(UINT ch)
{
    // the edit box's filter keys and the dialog's choosing keys first, as for a key typed there
    MSG m{m_edit.GetSafeHwnd(), WM_CHAR, ch, SYNTHETIC_KEY, 0, {0, 0}};
    if (m_edit.PreTranslateMessage(&m) || PreTranslateMessage(&m))
        return;
    m_edit.TypeChar(ch);
}

BOOL CCodeInputDlg::PreTranslateMessage(MSG* pMsg)
{
    // These flags decide whether a key has to move focus before it is acted on.
    const bool fromEdit = pMsg->hwnd == m_edit.GetSafeHwnd();
    const bool fromList = pMsg->hwnd == m_grid.GetSafeHwnd();
    switch (pMsg->message) {
    case WM_CHAR: {
        const UINT c = static_cast<UINT>(pMsg->wParam);
        // When Choose returns FALSE (the owner is not the frame, or '=' found no contract), the
        // character falls through and is typed as text.
        if ((c == '=' || c == '[' || c == '\\' || c == ']') && Choose(c))
            return TRUE;
        // The Enter and Escape characters are swallowed because their key-down has already acted.
        if (c == VK_RETURN || c == VK_ESCAPE)
            return TRUE;
        // A character aimed at the list or a label moves focus to the edit box and is typed there,
        // so typing while the list has focus still extends the search text.
        if (!fromEdit) {
            m_edit.SetFocus();
            TypeChar(c);
            return TRUE;
        }
        return FALSE;
    }
    case WM_KEYDOWN: {
        const UINT vk = static_cast<UINT>(pMsg->wParam);
        if (vk == VK_RETURN) {
            Choose(VK_RETURN);
            return TRUE;
        }
        if (vk == VK_ESCAPE) {
            // With auto-hide off, the Escape key-down is swallowed and its key-up clears the text
            // instead.
            if (!m_bAutoHide)
                return TRUE;
            OnCancel();
            return TRUE;
        }
        // Page and arrow keys pressed outside the list move focus to the list and move the
        // selection once; when the list already has focus, its own handling runs.
        if (vk == VK_PRIOR || vk == VK_NEXT || vk == VK_UP || vk == VK_DOWN) {
            if (fromList)
                return FALSE;
            m_grid.SetFocus();
            m_grid.MoveByKey(vk);
            return TRUE;
        }
        if (vk == VK_LEFT || vk == VK_RIGHT)
            return FALSE;
        // the character this key makes follows and is handed to the edit box
        if (!fromEdit)
            m_edit.SetFocus();
        return FALSE;
    }
    case WM_KEYUP: {
        const UINT vk = static_cast<UINT>(pMsg->wParam);
        if (vk == VK_RETURN)
            return TRUE;
        // With auto-hide off, Escape clears the text, and when m_bEscNotify is set it also posts
        // notice 0 to the owner.
        if (vk == VK_ESCAPE && !m_bAutoHide) {
            if (m_bEscNotify)
                if (CWnd* owner = m_pOwnerWnd ? m_pOwnerWnd : GetParent())
                    owner->PostMessage(WM_CODE_INPUT_NOTICE, 0, 0);
            m_edit.SetWindowText("");
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

void CCodeInputDlg::OnCancel()
{
    // Cancel only hides the window and never ends the dialog, so the same window is reused; with
    // auto-hide off it does nothing.
    if (m_bAutoHide)
        ShowWindow(SW_HIDE);
}

void CCodeInputDlg::CheckFocusLeft()
{
    // The flag is cleared first so that a later loss of focus can post a new check.
    m_bFocusCheckPosted = false;
    if (!m_bAutoHide || !IsWindowVisible())
        return;
    // focus inside the dialog (edit, list, the range label) keeps it open
    QWidget* f = QApplication::focusWidget();
    // With no focused widget at all, for example while another application is active, the dialog
    // hides.
    if (f && GetWidget() && (f == GetWidget() || GetWidget()->isAncestorOf(f)))
        return;
    ShowWindow(SW_HIDE);
}

LRESULT CCodeInputDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // WM_KILLFOCUS, EN_KILLFOCUS and deactivation all lead to a single posted check;
    // m_bFocusCheckPosted merges several losses that arrive before the check runs into one.
    case WM_KILLFOCUS:
        // the list tells its owner; the check runs once the focus has settled
        if (!m_bFocusCheckPosted) {
            m_bFocusCheckPosted = true;
            PostMessage(WM_CODE_FOCUS_CHECK);
        }
        return 0;
    case WM_CODE_FOCUS_CHECK:
        CheckFocusLeft();
        return 0;
    case WM_ACTIVATE:
        // LOWORD 0 marks deactivation; unlike the kill-focus case, the message still reaches the
        // base class.
        if (LOWORD(wParam) == 0 && !m_bFocusCheckPosted) {
            m_bFocusCheckPosted = true;
            PostMessage(WM_CODE_FOCUS_CHECK);
        }
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CCodeInputDlg::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Every change to the text re-filters the rows.
    if (id == IDC_CODE_EDIT && code == EN_CHANGE) {
        Search();
        return TRUE;
    }
    if (id == IDC_CODE_EDIT && code == EN_KILLFOCUS) {
        if (!m_bFocusCheckPosted) {
            m_bFocusCheckPosted = true;
            PostMessage(WM_CODE_FOCUS_CHECK);
        }
        return TRUE;
    }
    if (id == IDC_CODE_RANGE && code == STN_CLICKED) {
        ShowMarketMenu();
        return TRUE;
    }
    if (id == IDC_CODE_EMPTY && code == STN_CLICKED) {
        if (CWnd* owner = m_pOwnerWnd ? m_pOwnerWnd : GetParent())
            owner->PostMessage(WM_CODE_INPUT_EMPTY, 0, 0);
        return TRUE;
    }
    if (id == ID_CODE_FILTER_MENU) {
        ShowMarketMenu();
        return TRUE;
    }
    // Ids from ID_CODE_FILTER_ALL through ID_CODE_FILTER_MARKET + 99 go to ApplyFilter, which
    // ignores ids that are neither fixed filters nor indexes into the exchange table.
    if (id >= ID_CODE_FILTER_ALL && id <= ID_CODE_FILTER_MARKET + 99) {
        ApplyFilter(id);
        return TRUE;
    }
    return FALSE;
}

BOOL CCodeInputDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
    if (!nm || nm->hdr.idFrom != static_cast<UINT_PTR>(IDC_CODE_LIST))
        return FALSE;
    // A double click on a non-fixed row chooses that row, just as Enter does on a selected row.
    if (nm->hdr.code == static_cast<UINT>(GVN_DBLCLK) && nm->iRow >= m_grid.GetFixedRowCount()) {
        m_dwChosen = m_grid.GetRowKey(nm->iRow);
        if (CWnd* owner = m_pOwnerWnd ? m_pOwnerWnd : GetParent())
            owner->SendMessage(WM_COMMAND, ID_WIZARD_CHOICE, 0);
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

// The fixed menu gains a submenu of up to 100 exchanges whose commands are ID_CODE_FILTER_MARKET
// plus the index, matching the bound in OnCommand and the index lookup in ApplyFilter.
void CCodeInputDlg::ShowMarketMenu()
{
    CMenu menu;
    if (!menu.LoadMenu(IDR_CODE_MARKET_MENU))
        return;
    CMenu* pop = menu.GetSubMenu(0);
    if (!pop)
        return;
    CMenu markets;
    markets.CreatePopupMenu();
    bool sep48 = false, sep64 = false;
    for (std::size_t i = 0; i < Services().FrameTables().aExchange.size() && i < 100; ++i) {
        const ExchangeEntry& e = Services().FrameTables().aExchange[i];
        // Separators go before the first exchange numbered 48 or more and before the first
        // numbered 64 or more, unless that exchange comes first. Example: numbers 16, 50, 70 give
        // 16 | 50 | 70.
        if (e.bNumber >= 48 && !sep48) {
            sep48 = true;
            if (i > 0)
                markets.AppendMenu(MF_SEPARATOR);
        }
        if (e.bNumber >= 64 && !sep64) {
            sep64 = true;
            if (i > 0)
                markets.AppendMenu(MF_SEPARATOR);
        }
        markets.AppendMenu(MF_STRING, ID_CODE_FILTER_MARKET + i, ExchangeName(e).c_str());
    }
    pop->AppendMenu(MF_POPUP, markets.m_hMenu, "按市场");
    CRect rc;
    m_edit.GetWindowRect(&rc);
    // TPM_RETURNCMD returns the chosen id instead of posting it, and 0 means the menu was
    // dismissed. Detach is needed because the submenu now belongs to the popup, which destroys it
    // along with itself.
    const UINT id = static_cast<UINT>(pop->TrackPopupMenu(TPM_RETURNCMD, rc.left + 10, rc.top + 10, this));
    (void)markets.Detach();
    if (id)
        ApplyFilter(id);
}

void CCodeInputDlg::SetMarketFilter(UINT commandId) { ApplyFilter(commandId); }

void CCodeInputDlg::ApplyFilter(UINT id)
{
    static const BYTE kFutures[] = {48, 49, 50, 51, 52, 53};
    std::string label;
    if (const char* t = FilterText(id))
        label = t;
    // The futures, Hong Kong and per-market filters first show every key and then narrow by
    // market. The stocks filter keeps the handles from 0x10000 up to 0x20000, and the other filter
    // keeps those from 0x20000 up.
    switch (id) {
    case ID_CODE_FILTER_ALL:
        m_grid.ShowRowsByKeyRange(0, 0xFFFFFFFF, 0xFFFFFFFF);
        break;
    case ID_CODE_FILTER_FUTURES:
        m_grid.ShowRowsByKeyRange(0, 0xFFFFFFFF, 0xFFFFFFFF);
        m_grid.ShowRowsByMarkets(kFutures, 6);
        break;
    case ID_CODE_FILTER_STOCKS:
        m_grid.ShowRowsByKeyRange(0x10000, 0x20000, 0);
        break;
    case ID_CODE_FILTER_OTHER:
        m_grid.ShowRowsByKeyRange(0x20000, 0xFFFFFFFF, 0);
        break;
    case ID_CODE_FILTER_HK:
        m_grid.ShowRowsByKeyRange(0, 0xFFFFFFFF, 0xFFFFFFFF);
        m_grid.ShowRowsByMarkets(DialogChoices().aHongKongMarkets.data(),
                                 static_cast<int>(DialogChoices().aHongKongMarkets.size()));
        break;
    default: {
        const std::size_t i = id - ID_CODE_FILTER_MARKET;
        if (id < ID_CODE_FILTER_MARKET || i >= Services().FrameTables().aExchange.size())
            return;
        const BYTE m = Services().FrameTables().aExchange[i].bNumber;
        m_grid.ShowRowsByKeyRange(0, 0xFFFFFFFF, 0xFFFFFFFF);
        m_grid.ShowRowsByMarkets(&m, 1);
        label = ExchangeName(Services().FrameTables().aExchange[i]);
        break;
    }
    }
    // A new filter also clears the text, searches again and scrolls to the first selectable row.
    m_nFilterCmd = id;
    m_strFilterLabel = label.c_str();
    SetDlgItemText(IDC_CODE_FILTER_LABEL, label.c_str());
    m_edit.SetWindowText("");
    Search();
    if (const int r = m_grid.GetFirstSelectableRow(); r >= 0)
        m_grid.SetTopRow(r, TRUE);
    m_grid.ResetScrollBarsNow();
}

void CCodeInputDlg::RefreshFromTables(bool bForce)
{
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    // the tables are replaced as a whole when new init data arrives; a kept table keeps its rows
    // the wizard's commands change with the menus: renamed blocks and new hot keys refill too
    std::size_t sig = std::hash<std::size_t>{}(Services().Menus().Entries().size());
    for (const auto& e : Services().Menus().Entries())
        sig = sig * 131 + std::hash<std::string>{}(e->strText.c_str()) + e->dwCmdId;
    for (std::size_t i = 0; i < Services().Menus().m_aHotKeyIds.size(); ++i)
        sig = sig * 131 + Services().Menus().m_aHotKeyIds[i];
    for (const std::string& t : Services().Menus().m_aHotKeyTexts)
        sig = sig * 131 + std::hash<std::string>{}(t);
    if (!bForce && m_pStockTable == Services().Securities().pStockCode &&
        m_nStockRows == Services().Securities().nStockCount && m_pFuturesTable == Services().Securities().pQhCode &&
        m_nFuturesRows == Services().Securities().nQhCount && m_nCommandSignature == sig)
        return;
    m_pStockTable = Services().Securities().pStockCode;
    m_nStockRows = Services().Securities().nStockCount;
    m_pFuturesTable = Services().Securities().pQhCode;
    m_nFuturesRows = Services().Securities().nQhCount;
    m_nCommandSignature = sig;
    FillCodeInputRows(*this);
}

// An optional hook that adds further rows at the end of each fill; while it is null, no extra rows
// are added.
void (*g_pfnCollectNamedEntries)(CCodeInputDlg& dlg) = nullptr;

// Rows are added in this order: stocks at 0x10000+i, futures at 0x20000+i, hot-key commands and
// user blocks at 0x10000000 plus the command's offset from ID_COMMAND_FIRST, and fixed keys at
// 0x100004EF plus their number. The recursive lock may already be held by RefreshFromTables.
void FillCodeInputRows(CCodeInputDlg& dlg)
{
    std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
    CGridCtrl& g = dlg.m_grid;
    g.DeleteNonFixedRows();
    for (int i = 0; dlg.Services().Securities().pStockCode && i < dlg.Services().Securities().nStockCount; ++i) {
        const STOCKCODE& c = dlg.Services().Securities().pStockCode[i];
        dlg.AddItem(0x10000 + static_cast<DWORD>(i),
                    {CodeOfKey(c.abKey), FieldToUtf8(c.achTag, 4), FieldToUtf8(c.szName, 8)}, 0, 0);
    }
    for (int i = 0; dlg.Services().Securities().pQhCode && i < dlg.Services().Securities().nQhCount; ++i) {
        // the short name is the contract's code text; the information record has its full name
        const STOCKCODE& c = dlg.Services().Securities().pQhCode[i];
        // The futures code column comes from szName and falls back to the key's code when szName
        // is empty.
        std::string code = FieldToUtf8(c.szName, 8);
        if (code.empty())
            code = CodeOfKey(c.abKey);
        const std::string name = dlg.Services().Securities().pQhInfo
                                     ? FieldToUtf8(dlg.Services().Securities().pQhInfo[i].szName,
                                                   sizeof dlg.Services().Securities().pQhInfo[i].szName)
                                     : code;
        dlg.AddItem(0x20000 + static_cast<DWORD>(i), {code, FieldToUtf8(c.achTag, 4), name}, 0, 0);
    }
    // the wizard's commands: hot keys of generated items outside the user blocks
    for (std::size_t i = 0;
         i < dlg.Services().Menus().m_aHotKeyIds.size() && i < dlg.Services().Menus().m_aHotKeyTexts.size(); ++i) {
        const DWORD id = dlg.Services().Menus().m_aHotKeyIds[i];
        // Hot-key ids from 5000 to 5999 are skipped here; entries without a block entry or a
        // command id are skipped too.
        if (id >= 5000 && id <= 5999)
            continue;
        MenuBlockEntry* e = nullptr;
        const DWORD cmd = dlg.Services().Menus().BlockIdToMenuId(id, &e);
        if (!e || !cmd)
            continue;
        std::string name = e->strText.c_str();
        std::string key = dlg.Services().Menus().m_aHotKeyTexts[i];
        // The entry text is split at its tab. Example: "Quote\tF5" with an empty hot-key text
        // gives the key "F5" and the name "Quote".
        if (const std::size_t tab = name.find('\t'); tab != std::string::npos) {
            if (key.empty())
                key = name.substr(tab + 1);
            name.resize(tab);
        }
        dlg.AddItem(0x10000000 + cmd - ID_COMMAND_FIRST, {key, "", name}, 5, 0);
    }
    static const struct {
        const char* code;
        const char* name;
    } kKeys[] = {{"01", "成交明细"},   {"02", "分价表"},   {"05", "类型切换"},
                 {"06", "默认自选板"}, {"08", "周期切换"}, {"10", "个股资料"}};
    // atoi turns "01" into handle 0x100004F0 and "10" into 0x100004F9.
    for (const auto& k : kKeys)
        dlg.AddItem(0x100004EF + static_cast<DWORD>(std::atoi(k.code)), {k.code, "", k.name}, 5, 0);
    // user blocks, found by their names
    if (CMenu* ub = dlg.Services().Menus().UserBlockMenu()) {
        for (const auto& e : dlg.Services().Menus().Entries()) {
            // Only entries that sit directly in the user-block menu and whose text has no tab
            // become rows.
            if (e->hMenu != ub->m_hMenu || std::strchr(e->strText.c_str(), '\t'))
                continue;
            dlg.AddItem(0x10000000 + e->dwCmdId - ID_COMMAND_FIRST, {"", "", e->strText.c_str()}, 5, GRM_CODE_ON_NAME);
        }
    }
    if (g_pfnCollectNamedEntries)
        g_pfnCollectNamedEntries(dlg);
    g.ResetScrollBarsNow();
    // The first row is selected so that Enter can choose it right away.
    if (g.GetRowCount() > 0)
        dlg.SelectRow(0);
}
