/*
 * Order-entry dialogs of the trading bar and the window layouts they are built from. COrderDlg is
 * a view over a COrderTicket (m_t) that holds the order's state: each user action reads every box
 * into the ticket (ReadBoxes), lets the ticket change itself, then writes it back (ShowTicket),
 * with m_bShowing keeping the notifications those writes raise from acting on the ticket again.
 * Submit validates through the ticket and hands an ORDERDLGVALUES to the caller's callback.
 * CMultiAccountOrderDlg adds a list of accounts whose lots are split by a chosen mode. The
 * stop-setting, three-button confirmation and order-program dialogs are smaller views over their
 * own models, and the last part writes margin-centre pages for the browser and deletes them later.
 */
#include "trading/ui/OrderDlg.h"

#include "platform/core/Codec.h"
#include "pages/core/ProgramPaths.h"
#include "pages/CodeInputDlg.h"
#include "pages/CustomControls.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "market/StockTables.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "trading/GroupAccounts.h"
#include "trading/TradeCore.h"
#include "trading/TradeSettings.h"
#include "platform/ui/DialogCommon.h"
#include "trading/ui/InputDialogs.h"
#include "trading/ui/TradeLoginDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Check box captions, indexed by the ticket's conditions and the stop model's boxes; the templates
// use the same index for a control's ID offset and its caption, so the order here must follow
// those enums.
const char* const kCondNames[COrderTicket::C_COUNT] = {"触发", "止损价", "止盈价", "追踪止损"};
const char* const kStopNames[CStopSettingsModel::BOX_COUNT] = {"手数", "触发价", "止损价", "止盈价", "追踪止损"};

std::string Text(const CWnd& w, UINT id) { return w.GetDlgItemText(static_cast<int>(id)).c_str(); }

// The value boxes take no more digits than their values can have (a lots box 8, a price 15).
void LimitValueBoxes(CWnd& w, UINT lots, std::initializer_list<UINT> prices)
{
    // A missing control, or one that is not an edit, is skipped; the lots box takes 8 characters,
    // each price box 15.
    if (auto* e = dynamic_cast<CEdit*>(w.GetDlgItem(static_cast<int>(lots))))
        e->LimitText(8);
    for (UINT id : prices)
        if (auto* e = dynamic_cast<CEdit*>(w.GetDlgItem(static_cast<int>(id))))
            e->LimitText(15);
}

} // namespace

void RegisterOrderDialogTemplates()
{
    // Every template below is registered in this one call, so the first one's presence stands for
    // all of them and later calls return at once.
    if (FindDialogTemplate(IDD_ORDERDLG))
        return;
    // The ticket templates name the "hotkeycombo" class, so it is registered before any of them
    // can be used to create a window.
    RegisterHotKeyComboClass();
    // lotsFirst: the lots box before the price box (the trade setting "委托价格排在委托手数后")
    auto ticket = [](bool lotsFirst) {
        // The price and lots groups swap x positions: with lots first the lots box sits at 46 and
        // the price at 150, otherwise the reverse. Each caption sits 26 to the left of its box and
        // the spin right after the box's width.
        const short priceX = lotsFirst ? 150 : 46, lotsX = lotsFirst ? 46 : 150;
        std::vector<DialogItem> v = {
            {IDC_OD_ACCOUNTCAP, "static", "帐户", 0, 8, 8, 36, 10},
            {IDC_OD_ACCOUNT, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 46, 6, 120, 13},
            {0, "static", "合约", 0, 8, 26, 36, 10},
            {IDC_OD_CONTRACT, "edit", "", ES_READONLY, 46, 24, 70, 13},
            // the quote: a click on a price takes it as the order's price
            {IDC_OD_CAP_ASK, "static", "卖", 0, 46, 42, 12, 10},
            {IDC_OD_ASK, "static", "", SS_NOTIFY, 60, 42, 48, 10},
            {IDC_OD_ASKVOL, "static", "", 0, 110, 42, 30, 10},
            {IDC_OD_CAP_BID, "static", "买", 0, 150, 42, 12, 10},
            {IDC_OD_BID, "static", "", SS_NOTIFY, 164, 42, 48, 10},
            {IDC_OD_BIDVOL, "static", "", 0, 214, 42, 30, 10},
            {IDC_OD_CAP_UPPER, "static", "涨停", 0, 46, 54, 20, 10},
            {IDC_OD_UPPER, "static", "", SS_NOTIFY, 68, 54, 60, 10},
            {IDC_OD_CAP_LOWER, "static", "跌停", 0, 150, 54, 20, 10},
            {IDC_OD_LOWER, "static", "", SS_NOTIFY, 172, 54, 60, 10},
            {0, "static", "买卖", 0, 8, 70, 36, 10},
            {IDC_OD_DIRECTION, "hotkeycombo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 46, 68, 50, 13},
            {0, "static", "开平", 0, 104, 70, 24, 10},
            {IDC_OD_OFFSET, "hotkeycombo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 130, 68, 50, 13},
            {0, "static", "联动", 0, 188, 70, 24, 10},
            {IDC_OD_LINK, "hotkeycombo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 214, 68, 56, 13},
        };
        const DialogItem price[] = {{0, "static", "价格", 0, short(priceX - 26), 88, 24, 10},
                                    {IDC_OT_PRICE, "edit", "", WS_TABSTOP, priceX, 86, 62, 13},
                                    {IDC_OD_SPIN_PRICE, "spin", "", 0, short(priceX + 62), 86, 9, 13}};
        const DialogItem lots[] = {{IDC_MA_LOTSCAPTION, "static", "手数", 0, short(lotsX - 26), 88, 24, 10},
                                   {IDC_OT_LOTS, "edit", "", WS_TABSTOP, lotsX, 86, 40, 13},
                                   {IDC_OD_SPIN_LOTS, "spin", "", 0, short(lotsX + 40), 86, 9, 13}};
        // The item order is the window's order, which Tab follows, so the group pushed first is
        // reached first.
        for (const DialogItem& it : lotsFirst ? lots : price)
            v.push_back(it);
        for (const DialogItem& it : lotsFirst ? price : lots)
            v.push_back(it);
        const DialogItem rest[] = {
            {IDC_OD_CLOSABLE, "static", "", SS_NOTIFY, 224, 88, 50, 10},
            {0, "static", "条件", 0, 8, 104, 36, 10},
            {IDC_OD_TIMECOND, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 46, 102, 70, 13},
            {IDC_OD_HEDGE, "check", "保值&B", WS_TABSTOP, 124, 104, 60, 10},
            {IDC_OD_OPENABLE, "static", "", SS_NOTIFY, 196, 104, 76, 10},
            // lots by 5, 20 and 50: a button adds, its spin steps
            {IDC_OD_ADD5, "button", "5", 0, 172, 118, 18, 12},
            {IDC_OD_SPIN_LOTS + 1, "spin", "", 0, 190, 118, 8, 12},
            {IDC_OD_ADD20, "button", "20", 0, 200, 118, 18, 12},
            {IDC_OD_SPIN_LOTS + 2, "spin", "", 0, 218, 118, 8, 12},
            {IDC_OD_ADD50, "button", "50", 0, 228, 118, 18, 12},
            {IDC_OD_SPIN_LOTS + 3, "spin", "", 0, 246, 118, 8, 12},
        };
        for (const DialogItem& it : rest)
            v.push_back(it);
        // One row per condition, 16 units apart from y 120: the check box at x 8, the value edit
        // at 108, its spin at 158. IDs are IDC_OD_CHECK_FIRST+c, IDC_OD_TRIGGER+c and
        // IDC_OD_SPIN_PRICE+1+c, the offsets ShowTicket, ReadBoxes and OnNotify depend on.
        for (int c = 0; c < COrderTicket::C_COUNT; ++c) {
            const short y = static_cast<short>(120 + c * 16);
            const bool trigger = c == COrderTicket::C_TRIGGER;
            // The trigger's check box is 38 wide instead of 96, leaving x 48 to 106 for the "最新价"
            // label and the comparison box.
            v.push_back({IDC_OD_CHECK_FIRST + static_cast<UINT>(c), "check", kCondNames[c], WS_TABSTOP, 8, y,
                         short(trigger ? 38 : 96), 10});
            // the trigger compares the last price with its price: "最新价 <= / >=" before the price box
            if (trigger) {
                v.push_back({IDC_OD_LASTPRICE, "static", "最新价", 0, 48, y, 26, 10});
                v.push_back({IDC_OD_COMPARE, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 76, short(y - 2), 30, 13});
            }
            v.push_back({IDC_OD_TRIGGER + static_cast<UINT>(c), "edit", "", WS_TABSTOP, 108, static_cast<short>(y - 2),
                         50, 13});
            v.push_back(
                {IDC_OD_SPIN_PRICE + 1 + static_cast<UINT>(c), "spin", "", 0, 158, static_cast<short>(y - 2), 9, 13});
        }
        return v;
    };
    // The two multi-account templates are copies of the two single ones changed by the lambda
    // below, so a control added to ticket appears in all four layouts.
    std::vector<DialogItem> od = ticket(false);
    // the multi-account ticket: the same boxes, the account box taking a typed selection, the mode
    // box beside it and the list of accounts above the buttons
    auto multi = [](std::vector<DialogItem> ma) {
        for (DialogItem& it : ma) {
            // The account box becomes an editable drop-down so a group number or the tail of an
            // account number can be typed, and narrows to 90 to leave x 142 onward for the mode
            // caption and box.
            if (it.nID == IDC_OD_ACCOUNT) {
                it.dwStyle = CBS_DROPDOWN | WS_TABSTOP;
                it.cx = 90;
            } else if (it.nID == IDC_OD_ACCOUNTCAP) {
                it.lpszText = "客户";
            }
        }
        ma.push_back({IDC_MA_MODECAPTION, "static", "方式", 0, 142, 8, 24, 10});
        ma.push_back({IDC_MA_MODE, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 168, 6, 102, 13});
        // The account list fills y 184 to 264, which is why the multi-account buttons start at 270
        // rather than 186 and their window is 308 tall instead of 224.
        ma.push_back({IDC_MA_LIST, "listctrl", "", WS_TABSTOP, 8, 184, 262, 80});
        return ma;
    };
    std::vector<DialogItem> ma = multi(od), ma2 = multi(ticket(true));
    auto buttons = [](std::vector<DialogItem>& v, short y) {
        // The hint line sits above the buttons; the buttons go in last so Tab reaches them after
        // the condition rows.
        v.push_back({IDC_OD_HINT, "static", "", 0, 8, y, 262, 10});
        v.push_back({IDC_OT_ORDER, "defbutton", "下单", WS_TABSTOP, 8, static_cast<short>(y + 14), 60, 16});
        v.push_back({IDC_OT_REVERSE, "button", "反手", WS_TABSTOP, 74, static_cast<short>(y + 14), 60, 16});
        v.push_back({IDC_OT_PARK, "button", "预埋", WS_TABSTOP, 140, static_cast<short>(y + 14), 60, 16});
        v.push_back({IDCANCEL, "button", "取消", WS_TABSTOP, 210, static_cast<short>(y + 14), 60, 16});
    };
    std::vector<DialogItem> od2 = ticket(true);
    buttons(od, 186);
    buttons(od2, 186);
    buttons(ma, 270);
    buttons(ma2, 270);
    // the buttons and check boxes tell the ticket when they take the focus: its hint line follows
    for (std::vector<DialogItem>* v : {&od, &od2, &ma, &ma2})
        for (DialogItem& it : *v)
            if (std::strcmp(it.lpszClass, "button") == 0 || std::strcmp(it.lpszClass, "defbutton") == 0 ||
                std::strcmp(it.lpszClass, "check") == 0)
                it.dwStyle |= BS_NOTIFY;
    // By now every button, default button and check box of the four tickets carries BS_NOTIFY, so
    // each sends BN_SETFOCUS and BN_KILLFOCUS, which COrderDlg::OnCommand turns into the hint
    // line.
    RegisterDialogTemplate(IDD_ORDERDLG, DialogTemplate{"Velmar下单", WS_POPUP | WS_CAPTION, 278, 224, od});
    RegisterDialogTemplate(IDD_ORDERDLG2, DialogTemplate{"Velmar下单", WS_POPUP | WS_CAPTION, 278, 224, od2});
    RegisterDialogTemplate(IDD_MULTIORDERDLG,
                           DialogTemplate{"Velmar多帐户下单", WS_POPUP | WS_CAPTION, 278, 308, std::move(ma)});
    RegisterDialogTemplate(IDD_MULTIORDERDLG2,
                           DialogTemplate{"Velmar多帐户下单", WS_POPUP | WS_CAPTION, 278, 308, std::move(ma2)});

    // A text line on top, then one check box and edit per stop box, 16 units apart from y 46.
    std::vector<DialogItem> ss = {{IDC_SS_TEXT, "static", "", 0, 8, 6, 224, 34}};
    for (int b = 0; b < CStopSettingsModel::BOX_COUNT; ++b) {
        const short y = static_cast<short>(46 + b * 16);
        ss.push_back({IDC_SS_CHECK_FIRST + static_cast<UINT>(b), "check", kStopNames[b], WS_TABSTOP, 8, y, 70, 10});
        ss.push_back(
            {IDC_SS_BOX_FIRST + static_cast<UINT>(b), "edit", "", WS_TABSTOP, 82, static_cast<short>(y - 2), 80, 13});
    }
    // the trigger's comparison with the last price: "最新价 <= / >=" before its price box
    for (DialogItem& it : ss)
        if (it.nID == IDC_SS_BOX_FIRST + CStopSettingsModel::BOX_TRIGGER)
            it.x = 160;
    // a spin beside each box steps it as the arrow keys do
    for (int b = 0; b < CStopSettingsModel::BOX_COUNT; ++b) {
        // Each spin sits at its box's y minus 2 and right of it: x 162 is 82 plus the box's 80,
        // and the trigger box, moved to x 160, has its spin at 240.
        const short y = static_cast<short>(44 + b * 16);
        const short x = b == CStopSettingsModel::BOX_TRIGGER ? 240 : 162;
        ss.push_back({IDC_SS_SPIN_FIRST + static_cast<UINT>(b), "spin", "", 0, x, y, 9, 13});
    }
    // The comparison label and combo take x 82 to 154 of the trigger's row, the space the trigger
    // box left by moving right.
    ss.push_back({IDC_SS_LASTPRICE, "static", "最新价", 0, 82, 64, 30, 10});
    ss.push_back({IDC_SS_COMPARE, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 114, 62, 40, 13});
    ss.push_back({IDOK, "defbutton", "确 认", WS_TABSTOP, 8, 132, 60, 16});
    ss.push_back({IDC_SS_REMOVE, "button", "撤 消", WS_TABSTOP, 90, 132, 60, 16});
    ss.push_back({IDCANCEL, "button", "取 消", WS_TABSTOP, 172, 132, 60, 16});
    RegisterDialogTemplate(IDD_STOPSETTING, DialogTemplate{"止盈止损设置", WS_POPUP | WS_CAPTION, 256, 156, ss});

    // Four answers: the default button and two optional ones, and Cancel as the way back;
    // CConfirm3Dlg maps each to its result.
    RegisterDialogTemplate(IDD_CONFIRM3,
                           DialogTemplate{"",
                                          WS_POPUP | WS_CAPTION,
                                          260,
                                          120,
                                          {{IDC_C3_TEXT, "edit", "", ES_MULTILINE | ES_READONLY, 6, 6, 248, 84},
                                           {IDC_C3_B1, "defbutton", "确 认", WS_TABSTOP, 6, 98, 56, 16},
                                           {IDC_C3_B3, "button", "确认2", WS_TABSTOP, 68, 98, 56, 16},
                                           {IDC_C3_B4, "button", "确认3", WS_TABSTOP, 130, 98, 56, 16},
                                           {IDCANCEL, "button", "返 回", WS_TABSTOP, 198, 98, 56, 16}}});
    RegisterDialogTemplate(IDD_ORDERPROGS,
                           DialogTemplate{"下单程序(或其它外挂程序)",
                                          WS_POPUP | WS_CAPTION,
                                          260,
                                          130,
                                          {{IDC_OP_LIST, "list", "", WS_TABSTOP, 6, 6, 248, 92},
                                           {IDC_OP_ADD, "button", "增加(&A)", WS_TABSTOP, 6, 106, 56, 16},
                                           {IDC_OP_MODIFY, "button", "修改(&T)", WS_TABSTOP, 68, 106, 56, 16},
                                           {IDC_OP_REMOVE, "button", "删除(&D)", WS_TABSTOP, 130, 106, 56, 16},
                                           {IDOK, "defbutton", "确定(&O)", WS_TABSTOP, 198, 106, 56, 16}}});
    RegisterDialogTemplate(IDD_ORDERPROGEDIT,
                           DialogTemplate{"下单(或外挂)程序设置",
                                          WS_POPUP | WS_CAPTION,
                                          260,
                                          70,
                                          {{0, "static", "程序名称:", 0, 6, 8, 44, 10},
                                           {IDC_PE_NAME, "edit", "", WS_TABSTOP, 52, 6, 202, 13},
                                           {0, "static", "程序位置:", 0, 6, 26, 44, 10},
                                           {IDC_PE_PATH, "edit", "", WS_TABSTOP, 52, 24, 202, 13},
                                           {IDC_PE_BROWSE, "button", "浏览(&D)", WS_TABSTOP, 6, 46, 56, 16},
                                           {IDOK, "defbutton", "确定(&O)", WS_TABSTOP, 130, 46, 56, 16},
                                           {IDCANCEL, "button", "取消(&C)", WS_TABSTOP, 198, 46, 56, 16}}});
}

// ---------------------------------------------------------------- order dialog

void PressTab(bool back)
{
    // With no focused widget there is nothing to move from, so the call does nothing.
    QWidget* f = QApplication::focusWidget();
    if (!f)
        return;
    // the focused control gets the key the user would have pressed: the focus moves over the
    // controls a Tab reaches (shown, enabled, taking Tab), in the window's order
    const Qt::KeyboardModifiers m = back ? Qt::ShiftModifier : Qt::NoModifier;
    const int key = back ? Qt::Key_Backtab : Qt::Key_Tab;
    // A real press and release go through Qt's own key handling, so the focus chain Qt keeps
    // decides where the focus lands. The release goes to whichever widget has the focus after the
    // press, or the first one if none has.
    QKeyEvent down(QEvent::KeyPress, key, m);
    QApplication::sendEvent(f, &down);
    QKeyEvent up(QEvent::KeyRelease, key, m);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : f, &up);
}

bool TicketKeyTaken(const MSG& msg, const std::function<void(int boxId, bool up)>& fnStep)
{
    // Only key presses and releases are looked at; every other message passes on.
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP)
        return false;
    CWnd* f = CWnd::GetFocus();
    // With nothing focused the control id is 0, which OrderTicketKey receives like any other id.
    const int id = f ? f->GetDlgCtrlID() : 0;
    // OrderTicketKey decides from the focused control, the key and whether it is a press; this
    // function only carries out that decision.
    const TICKETKEY key = OrderTicketKey(id, static_cast<UINT>(msg.wParam), msg.message == WM_KEYDOWN);
    switch (key) {
    case TICKETKEY::PASS:
        return false;
    case TICKETKEY::NEXT:
    case TICKETKEY::PREVIOUS:
        PressTab(key == TICKETKEY::PREVIOUS);
        return true;
    case TICKETKEY::STEP_DOWN:
    case TICKETKEY::STEP_UP:
        // The box id goes to the caller's step function with the direction, so each dialog steps
        // its own fields.
        fnStep(id, key == TICKETKEY::STEP_UP);
        return true;
    case TICKETKEY::SWALLOW:
        return true;
    }
    // A value outside the listed cases also counts as taken.
    return true;
}

std::string TicketAccountItem(const TRADEACCOUNT& a, const std::vector<std::string>& brokerNames)
{
    // A broker index beyond the names list leaves the server empty, so the item ends in "@" with
    // nothing after it.
    const std::string server = a.bBroker < brokerNames.size() ? brokerNames[a.bBroker] : std::string();
    return FieldText(a.szInvestor) + "-" + FieldToUtf8(a.szName, sizeof a.szName) + "@" + server;
}

ORDERTICKETSETTINGS OrderTicketSettings(const std::string& tradeIni, IFrameServices* frame)
{
    ORDERTICKETSETTINGS s;
    // over-price points; a value above 100 counts as none
    for (auto [key, target] :
         {std::pair<const char*, int*>{"PriceMoreDots", &s.nPriceMoreDots}, {"GuajiaMoreDots", &s.nGuajiaMoreDots}}) {
        // A stored value outside 0 to 100 becomes 0: 150 or -1 gives 0, while 3 stays 3.
        const int v = static_cast<int>(GetPrivateProfileInt("System", key, 0, tradeIni));
        *target = v < 0 || v > 100 ? 0 : v;
    }
    // Without frame services the display flags keep their ORDERTICKETSETTINGS defaults. Each flag
    // is one byte of the frame's TaBase array, non-zero meaning set.
    if (IFrameServices* f = frame) {
        const std::array<BYTE, 27>& b = f->TaBase();
        s.bSimpleWindow = b[7] != 0;
        s.bStopLinkage = b[10] != 0;
        s.bHideFakFok = b[23] != 0;
        s.bHideLinkage = b[24] != 0;
        s.bHideQuote = b[25] != 0;
        s.bHideLotButtons = b[16] != 0;
        s.bLotsFirst = b[17] != 0;
        s.bClearLots = b[13] != 0;
    }
    // The mask digits decide how much of a price SelectEditTail selects when a box takes the
    // focus.
    s.nPriceMaskDigits = TRADESYSTEMVALUES::Load(tradeIni).nPriceMaskDigits;
    return s;
}

namespace {

// The window with the lots box before the price box where the trade setting asks for it.
UINT TicketTemplate(UINT id, const ORDERTICKETSETTINGS& set)
{
    if (!set.bLotsFirst)
        return id;
    // Only the two ticket templates have a lots-first twin; any other id passes through unchanged.
    return id == IDD_ORDERDLG ? IDD_ORDERDLG2 : id == IDD_MULTIORDERDLG ? IDD_MULTIORDERDLG2 : id;
}

} // namespace

// The settings are read twice: once for the template choice, through the parent's services, before
// the dialog exists, and once for the ticket through the dialog's own Services().
COrderDlg::COrderDlg(CTradeBarModel& model, const TRADEORDER& preset, int accountIndex,
                     std::function<bool(const ORDERDLGVALUES&)> ok, CWnd* parent, BYTE kind, UINT nIDTemplate)
    : CContractEntryDlg(ORDER_DLG_KIND,
                        TicketTemplate(nIDTemplate, OrderTicketSettings(model.TradeIni(),
                                                                        CServicesOfWindow(parent).Services().Frame())),
                        parent),
      m_model(model), m_t(model.Core().Market(), kind, OrderTicketSettings(model.TradeIni(), Services().Frame())),
      m_preset(preset), m_nAccount(accountIndex), m_fnOk(std::move(ok))
{
    RegisterOrderDialogTemplates();
    m_nInputMode = ORDER_DLG_INPUT_MODE;
    // The position slot follows the kind: 1 for the multi-account ticket, 2 for arbitrage, 0
    // otherwise.
    m_nPosSlot = kind == OK_MULTI ? 1 : kind == OK_ARB ? 2 : 0;
    m_byOptions = kind & 1; // the ordinary tickets may stay open after an order
    m_bShowOnOpen = 0;      // the wizard comes up when a code is typed
}

// Meant to be called before DoModal: the stored order becomes the preset ApplyPreset shows in
// OnInitDialog, and a non-negative m_nModifyTrigger switches the dialog to editing that record's
// conditions only.
void COrderDlg::ModifyTrigger(std::size_t index, const TRIGGERORDER& t)
{
    m_nModifyTrigger = static_cast<int>(index);
    m_modify = t;
    m_preset = t.o;
}

BOOL COrderDlg::OnInitDialog()
{
    CContractEntryDlg::OnInitDialog();
    auto* acc = static_cast<CComboBox*>(GetDlgItem(IDC_OD_ACCOUNT));
    // Combo items and m_arrAccountKeys are filled in the same order, so a combo index is also a
    // key index; the key lets AccountRowNow find the account again if the model's rows move.
    for (std::size_t i = 0; i < m_model.AccountCount(); ++i) {
        const TRADEACCOUNT a = m_model.AccountAt(i);
        acc->AddString(TicketAccountItem(a, m_model.LoginTables().m_arrBrokerName).c_str());
        m_arrAccountKeys.push_back(TRADEACCOUNTKEY::Of(a));
    }
    // Without a given index the first account is taken; with no accounts m_nAccount stays
    // negative, SetCurSel(-1) leaves the box empty, and AccountsReady later refuses the order.
    if (m_nAccount < 0 && m_model.AccountCount() > 0)
        m_nAccount = 0;
    acc->SetCurSel(m_nAccount);
    auto* dir = static_cast<CComboBox*>(GetDlgItem(IDC_OD_DIRECTION));
    for (const char* s : {"买", "　卖"})
        dir->AddString(s);
    auto* off = static_cast<CComboBox*>(GetDlgItem(IDC_OD_OFFSET));
    for (const char* s : {"开仓", "　平仓", "　平今仓"})
        off->AddString(s);
    auto* link = static_cast<CComboBox*>(GetDlgItem(IDC_OD_LINK));
    for (const char* s : {"不联动", "对价联动", "挂价联动", "最新价联动", "对价超价", "挂价超价"})
        link->AddString(s);
    // a digit typed on a choice picks its item: direction '1' buy '3' sell, offset '1'-'3', linkage '1'-'6'
    const std::pair<UINT, const char*> keys[] = {{IDC_OD_DIRECTION, "13"},
                                                 {IDC_OD_OFFSET, m_t.m_byKind == OK_ARB ? "12345" : "123"},
                                                 {IDC_OD_LINK, m_t.m_byKind == OK_ARB ? "12" : "123456"}};
    // An arbitrage ticket gets offset keys '1' to '5' and linkage keys '1' and '2'; controls that
    // are not hotkey combos are skipped. SetNotifyId gives the combo the id it reports its choices
    // under.
    for (const auto& [id, k] : keys)
        if (auto* c = dynamic_cast<CHotKeyComboBox*>(GetDlgItem(static_cast<int>(id)))) {
            c->SetNotifyId(id);
            c->SetItemKeys(std::vector<char>(k, k + std::strlen(k)));
        }
    auto* tc = static_cast<CComboBox*>(GetDlgItem(IDC_OD_TIMECOND));
    for (const char* s : {"普通", "FAK", "FOK"})
        tc->AddString(s);
    auto* cmp = static_cast<CComboBox*>(GetDlgItem(IDC_OD_COMPARE));
    for (const char* s : {"<=", ">="})
        cmp->AddString(s);
    // the trade settings that hide choices (the forced values are the ticket's)
    const ORDERTICKETSETTINGS& set = m_t.Settings();
    // These controls are only hidden: ReadBoxes still reads them, so the ticket's own values stand
    // for a hidden choice.
    const std::pair<UINT, bool> hidden[] = {{IDC_OD_TIMECOND, set.bHideFakFok},
                                            {IDC_OD_LINK, set.bHideLinkage},
                                            {IDC_OD_ASK, set.bHideQuote},
                                            {IDC_OD_BID, set.bHideQuote},
                                            {IDC_OD_UPPER, set.bHideQuote},
                                            {IDC_OD_LOWER, set.bHideQuote},
                                            {IDC_OD_ASKVOL, set.bHideQuote},
                                            {IDC_OD_BIDVOL, set.bHideQuote},
                                            {IDC_OD_CAP_ASK, set.bHideQuote},
                                            {IDC_OD_CAP_BID, set.bHideQuote},
                                            {IDC_OD_CAP_UPPER, set.bHideQuote},
                                            {IDC_OD_CAP_LOWER, set.bHideQuote},
                                            {IDC_OD_ADD5, set.bHideLotButtons},
                                            {IDC_OD_ADD20, set.bHideLotButtons},
                                            {IDC_OD_ADD50, set.bHideLotButtons},
                                            {IDC_OD_SPIN_LOTS + 1, set.bHideLotButtons},
                                            {IDC_OD_SPIN_LOTS + 2, set.bHideLotButtons},
                                            {IDC_OD_SPIN_LOTS + 3, set.bHideLotButtons}};
    for (const auto& [id, hide] : hidden)
        if (hide)
            GetDlgItem(static_cast<int>(id))->ShowWindow(SW_HIDE);
    // the up arrow asks for a negative step, as with the common control's default range
    for (UINT id = IDC_OD_SPIN_LOTS; id <= IDC_OD_SPIN_PRICE + 4; ++id)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(static_cast<int>(id))))
            spin->SetRange(100, 0);
    // The account selection reaches the ticket before ApplyPreset, which receives the same index.
    m_t.m_nAccountSel = static_cast<SHORT>(m_nAccount);
    LimitValueBoxes(*this, IDC_OT_LOTS,
                    {IDC_OT_PRICE, IDC_OD_TRIGGER, IDC_OD_TRIGGER + 1, IDC_OD_TRIGGER + 2, IDC_OD_TRIGGER + 3});
    // The preset is applied first, so for a trigger record the block below overwrites the
    // conditions the preset set.
    m_t.ApplyPreset(m_preset, m_nAccount);
    if (m_nModifyTrigger >= 0) {
        // the record's own conditions, shown as they stand
        const TRADEORDER& o = m_modify.o;
        // Every condition price is formatted with the stored order's decimals.
        const BYTE d = o.bDecimals;
        m_t.m_nModifyTrigger = static_cast<WORD>(m_nModifyTrigger);
        m_t.m_bPresetStops = true;
        // Only the four condition flags of bCond are kept as the preset stops.
        m_t.m_byPresetStopFlags = static_cast<BYTE>(o.bCond & (CF_TRIGGER | CF_TRAIL | CF_STOPLOSS | CF_TAKEPROFIT));
        m_t.m_byCondition = m_modify.bDirection;
        // A condition whose flag is clear gets an empty box, not a formatted 0.
        m_t.m_astrCond[COrderTicket::C_TRIGGER] = (o.bCond & CF_TRIGGER) ? FormatBoxPrice(m_modify.dTrigger, d) : "";
        m_t.m_astrCond[COrderTicket::C_STOPLOSS] = (o.bCond & CF_STOPLOSS) ? FormatBoxPrice(o.dStopLoss, d) : "";
        m_t.m_astrCond[COrderTicket::C_TAKEPROFIT] = (o.bCond & CF_TAKEPROFIT) ? FormatBoxPrice(o.dTakeProfit, d) : "";
        m_t.m_astrCond[COrderTicket::C_TRAIL] = (o.bCond & CF_TRAIL) ? FormatBoxPrice(o.dTrail, d) : "";
    }
    // Positions load here only for the single-account ticket; the multi-account one loads them per
    // row in its own LoadRows.
    if (m_nAccount >= 0 && m_t.m_byKind == OK_SINGLE)
        m_t.LoadPositions(m_model.Core(), static_cast<WORD>(m_nAccount));
    // Init takes the link mode the last ticket left; RefreshQuote runs before ShowTicket so the
    // first display already holds the linked price.
    m_t.Init(SavedLinkMode());
    RefreshQuote();
    ShowTicket();
    // MakeSimple runs after the controls are filled and shown, as it moves them by their current
    // positions.
    if (m_t.m_bSimple)
        MakeSimple();
    // The margin rate is asked for once at opening (ask true); a trigger being changed needs no
    // openable lots.
    if (m_nAccount >= 0 && m_t.m_byKind == OK_SINGLE && m_nModifyTrigger < 0)
        ShowOpenable(true);
    if (m_nModifyTrigger >= 0) {
        // a changed trigger record is done with: the ticket never stays open for the next order
        m_byOptions = 0;
        // only the conditions change: the order itself stays as it was stored
        SetWindowText("触发单修改  ");
        // The account, direction, offset and lots are disabled, so ReadBoxes reads back what the
        // stored order set.
        for (UINT id : {IDC_OD_ACCOUNT, IDC_OD_DIRECTION, UINT(IDC_OD_OFFSET), UINT(IDC_OT_LOTS)})
            GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
        GetDlgItem(IDC_OT_REVERSE)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_OT_PARK)->ShowWindow(SW_HIDE);
    }
    // The initial focus comes from the user's nWtFocus setting and the ticket kind; FALSE tells
    // the framework the focus was set here.
    const int focus = OrderTicketInitialFocus(m_model.Settings().nWtFocus, m_t.m_byKind);
    if (CWnd* w = GetDlgItem(focus)) {
        w->SetFocus();
        SelectEditTail(focus);
    }
    return FALSE;
}

void COrderDlg::SelectEditTail(int id)
{
    auto* e = dynamic_cast<CEdit*>(GetDlgItem(id));
    // Only edit boxes the ticket maps to a field get a partial selection; any other control is
    // left alone.
    if (!e || OrderTicketFieldOfBox(id) < 0)
        return;
    // lots all, prices the digits a trader changes
    const bool lots = id == IDC_OT_LOTS;
    int start = 0, end = 0;
    // Lots pass 240 mask digits and no decimals, far more than the 8 characters their box takes;
    // prices use the settings' mask digits and the contract's decimals. EditTailRange returns the
    // range to select.
    EditTailRange(std::string(e->GetWindowText().c_str()), lots ? 240 : m_t.Settings().nPriceMaskDigits,
                  lots ? 0 : m_t.Contract().bDecimals, start, end);
    e->SetSel(start, end);
}

void COrderDlg::ClearLots()
{
    // The lots go to "0" with the box focused and its text selected, ready for the next number.
    SetDlgItemText(IDC_OT_LOTS, "0");
    if (CWnd* w = GetDlgItem(IDC_OT_LOTS)) {
        w->SetFocus();
        SelectEditTail(IDC_OT_LOTS);
    }
}

COrderDlg::~COrderDlg()
{
    // the linkage the user left the ticket with is the next ticket's (not a trigger's changes)
    const int mode = m_t.LinkModeToSave();
    // Only kinds with bit 0 set store the mode, and only when LinkModeToSave gives a non-negative
    // value; SavedLinkMode reads it back for the next ticket.
    if (mode >= 0 && (m_t.m_byKind & 1))
        if (IFrameServices* f = Services().Frame())
            f->Settings().nBidAsk2WtPrice = mode;
}

int COrderDlg::SavedLinkMode() const
{
    IFrameServices* f = Services().Frame();
    const int mode = f ? f->Settings().nBidAsk2WtPrice : 1;
    // A stored mode outside 0 to 5 falls back to 1, as does a missing frame: a stored 9 opens the
    // next ticket in mode 1.
    return mode >= 0 && mode <= 5 ? mode : 1;
}

void COrderDlg::ShowOpenable(bool ask)
{
    // The account row is found again by its key; without it, without a contract, or with the
    // contract index 0xFFFF the shown lots stay as they were.
    const long row = AccountRowNow();
    if (row < 0 || !m_t.HasContract() || m_t.m_nContract == 0xFFFF)
        return;
    const std::size_t ai = static_cast<std::size_t>(row);
    double rate = 0;
    // asked once per contract; afterwards only looked up, so an unanswered query is not repeated
    const bool known = ask ? m_model.Margins().RequestMarginRate(ai, m_t.m_nContract, rate) != 0
                           : m_model.Margins().FindMarginRate(ai, m_t.m_nContract, rate);
    // The openable lots are computed only once a rate is known; ShowLots runs either way and shows
    // what the ticket holds.
    if (known)
        m_t.ComputeOpenable(rate, m_model.AccountAt(ai).dAvailable);
    ShowLots();
}

void COrderDlg::OnMarginsArrived()
{
    // Margin answers may arrive after the window is gone or before it exists; only a live
    // single-account ticket that is not changing a trigger updates, without asking again.
    if (GetSafeHwnd() && m_t.m_byKind == OK_SINGLE && m_nModifyTrigger < 0)
        ShowOpenable(false);
}

void COrderDlg::ShowTicket()
{
    // The flag covers every write below, since setting a box's text raises EN_CHANGE, and
    // OnCommand passes such notifications straight to CDialog while it is set.
    m_bShowing = true;
    SetDlgItemText(IDC_OD_CONTRACT, m_t.m_strContract.c_str());
    static_cast<CComboBox*>(GetDlgItem(IDC_OD_DIRECTION))->SetCurSel(m_t.m_byDirection);
    static_cast<CComboBox*>(GetDlgItem(IDC_OD_OFFSET))->SetCurSel(static_cast<int>(m_t.m_nOffset));
    // An out-of-range link mode or time condition shows item 0 rather than no selection.
    static_cast<CComboBox*>(GetDlgItem(IDC_OD_LINK))->SetCurSel(m_t.m_byLinkMode <= 5 ? m_t.m_byLinkMode : 0);
    static_cast<CComboBox*>(GetDlgItem(IDC_OD_TIMECOND))
        ->SetCurSel(m_t.m_byTimeCondition <= 2 ? m_t.m_byTimeCondition : 0);
    // The hedge box is ticked when m_bySpeculation is 0; ReadBoxes applies the same inversion
    // back.
    CheckDlgButton(IDC_OD_HEDGE, m_t.m_bySpeculation ? 0 : 1);
    SetDlgItemText(IDC_OT_PRICE, m_t.m_strPrice.c_str());
    SetDlgItemText(IDC_OT_LOTS, m_t.m_strLots.c_str());
    const bool stops = m_t.StopBoxesShown();
    for (int c = 0; c < COrderTicket::C_COUNT; ++c) {
        // The simple window shows no condition rows; otherwise the trigger row always shows and
        // the three stop rows only when the ticket's StopBoxesShown allows.
        const bool show = !m_t.m_bSimple && (c == COrderTicket::C_TRIGGER || stops);
        // a condition's value and its spin show only while it is ticked: an unticked value is none
        const bool value = show && m_t.m_abChecked[c];
        CheckDlgButton(static_cast<int>(IDC_OD_CHECK_FIRST) + c, m_t.m_abChecked[c] ? 1 : 0);
        SetDlgItemText(static_cast<int>(IDC_OD_TRIGGER) + c, m_t.m_astrCond[c].c_str());
        GetDlgItem(static_cast<int>(IDC_OD_CHECK_FIRST) + c)->ShowWindow(show ? SW_SHOW : SW_HIDE);
        GetDlgItem(static_cast<int>(IDC_OD_TRIGGER) + c)->ShowWindow(value ? SW_SHOW : SW_HIDE);
        GetDlgItem(static_cast<int>(IDC_OD_SPIN_PRICE) + 1 + c)->ShowWindow(value ? SW_SHOW : SW_HIDE);
    }
    // the trigger's comparison with the last price shows with the trigger
    static_cast<CComboBox*>(GetDlgItem(IDC_OD_COMPARE))->SetCurSel(m_t.m_byCondition ? 1 : 0);
    // The comparison goes with the trigger: hidden in the simple window or while the trigger is
    // unticked.
    const bool compare = !m_t.m_bSimple && m_t.m_abChecked[COrderTicket::C_TRIGGER];
    for (UINT id : {IDC_OD_LASTPRICE, IDC_OD_COMPARE})
        GetDlgItem(static_cast<int>(id))->ShowWindow(compare ? SW_SHOW : SW_HIDE);
    SetDlgItemText(IDC_OT_ORDER, m_t.OrderButtonCaption().c_str());
    ColourButtons();
    // Reverse shows only where the ticket allows it and never while a trigger record is being
    // changed.
    GetDlgItem(IDC_OT_REVERSE)->ShowWindow(m_t.ReverseShown() && m_nModifyTrigger < 0 ? SW_SHOW : SW_HIDE);
    ShowLots();
    m_bShowing = false;
}

void COrderDlg::ColourButtons()
{
    // buy on a light red face, sell on a light blue one, black text
    const char* face = m_t.m_byDirection ? "#a0c0ff" : "#ff8080";
    // The face follows m_byDirection: non-zero (sell) gives the blue face, 0 gives the red one.
    const QString sheet = QString("QPushButton { background-color: %1; color: #000000; }").arg(face);
    for (int id : {IDC_OT_ORDER, IDC_OT_REVERSE})
        if (CWnd* b = GetDlgItem(id); b && b->GetWidget())
            b->GetWidget()->setStyleSheet(sheet);
}

void COrderDlg::MakeSimple()
{
    // the condition rows go: what lies under them moves up by their height, the window shrinks
    auto top = [this](int id) {
        // Positions are in screen coordinates; only their tops are compared.
        CRect r;
        if (CWnd* w = GetDlgItem(id))
            w->GetWindowRect(&r);
        return r.top;
    };
    // Every child whose top lies at or below from moves up by dy; the rectangle goes back to
    // client coordinates first because MoveWindow places a child within its parent.
    auto moveUp = [this](int from, int dy) {
        for (CWnd* w : GetChildren()) {
            CRect r;
            w->GetWindowRect(&r);
            if (r.top >= from) {
                ScreenToClient(&r);
                r.OffsetRect(0, -dy);
                w->MoveWindow(&r);
            }
        }
    };
    // The shrink is the height from the first condition row down to the hint line, so the hint and
    // buttons land where the conditions began; in template units that is 186 minus 120, 66,
    // measured here in pixels.
    int shrink = top(IDC_OD_HINT) - top(IDC_OD_CHECK_FIRST);
    moveUp(top(IDC_OD_HINT), shrink);
    if (m_t.m_byKind == OK_SINGLE) {
        // one account: its name goes into the title instead of the account box
        const int row = top(IDC_OD_CONTRACT) - top(IDC_OD_ACCOUNT);
        for (int id : {int(IDC_OD_ACCOUNT), int(IDC_OD_ACCOUNTCAP)})
            GetDlgItem(id)->ShowWindow(SW_HIDE);
        moveUp(top(IDC_OD_CONTRACT), row);
        shrink += row;
        // The account name goes into the title only for a valid account index; otherwise the title
        // stays as it was.
        if (m_nAccount >= 0 && static_cast<std::size_t>(m_nAccount) < m_model.AccountCount()) {
            const std::string title = GetWindowText().c_str();
            const std::string name = FieldText(m_model.AccountAt(static_cast<std::size_t>(m_nAccount)).szName);
            SetWindowText((title + " 户名:" + name).c_str());
        }
    }
    CRect client;
    GetClientRect(&client);
    constexpr UINT kNoMove = 0x0002;
    // The new height is the client height less everything moved up: the condition rows, plus the
    // account row in the single-account ticket.
    SetWindowPos(nullptr, 0, 0, client.Width(), client.Height() - shrink, kNoMove);
}

void COrderDlg::ShowLots()
{
    // Both texts come from the ticket, which keeps them up to date as positions, margins and
    // direction change.
    SetDlgItemText(IDC_OD_CLOSABLE, m_t.ClosableText().c_str());
    SetDlgItemText(IDC_OD_OPENABLE, m_t.OpenableText().c_str());
}

void COrderDlg::ReadBoxes()
{
    // Every box, check and choice is copied into the ticket; each handler calls this before
    // changing the ticket so typed but unreported edits are not lost when ShowTicket writes back.
    m_t.m_strPrice = Text(*this, IDC_OT_PRICE);
    m_t.m_strLots = Text(*this, IDC_OT_LOTS);
    for (int c = 0; c < COrderTicket::C_COUNT; ++c) {
        m_t.m_astrCond[c] = Text(*this, IDC_OD_TRIGGER + static_cast<UINT>(c));
        m_t.m_abChecked[c] = IsDlgButtonChecked(static_cast<int>(IDC_OD_CHECK_FIRST) + c) != 0;
    }
    const int tc = static_cast<CComboBox*>(GetDlgItem(IDC_OD_TIMECOND))->GetCurSel();
    // No selection (-1) or anything past 2 becomes time condition 0.
    m_t.m_byTimeCondition = static_cast<BYTE>(tc >= 0 && tc <= 2 ? tc : 0);
    m_t.SetCondition(static_cast<CComboBox*>(GetDlgItem(IDC_OD_COMPARE))->GetCurSel() == 1);
    m_t.m_bySpeculation = IsDlgButtonChecked(IDC_OD_HEDGE) ? 0 : 1;
    // No account selected gives -1, kept both in m_nAccount and in the ticket.
    const int acc = static_cast<CComboBox*>(GetDlgItem(IDC_OD_ACCOUNT))->GetCurSel();
    m_nAccount = acc;
    m_t.m_nAccountSel = static_cast<SHORT>(acc);
}

void COrderDlg::RefreshQuote()
{
    // Without a contract, or with the contract index 0xFFFF, there is no quote to ask for.
    if (!m_t.HasContract() || m_t.m_nContract == 0xFFFF)
        return;
    TRADEQUOTE q{};
    // A failed lookup leaves the ticket and the shown quote unchanged.
    if (!m_model.Core().Market().GetQuote(m_t.m_nContract, q))
        return;
    const TICKETQUOTE tq = TicketQuoteOf(q);
    // what the user typed reached the ticket as it was typed (EN_CHANGE); the box is not read
    // here, so an empty box of a ticket not yet shown never becomes its price
    m_t.RefreshQuote(tq);
    // The ticket takes the quote even before the window exists; only the display waits for it.
    if (!GetSafeHwnd())
        return;
    const BYTE d = m_t.Contract().bDecimals;
    // The earlier flag is restored rather than cleared, so a call made during another display
    // update leaves that update's guard in place.
    const bool showing = m_bShowing;
    m_bShowing = true;
    // a value the quote does not carry (0) shows as nothing rather than as a price of 0
    auto price = [d](double v) { return v != 0 ? FormatBoxPrice(v, d) : std::string(); };
    // A volume of 0 or less shows empty as well.
    auto volume = [](LONG v) { return v > 0 ? std::to_string(v) : std::string(); };
    const std::pair<UINT, std::string> shown[] = {
        {IDC_OD_ASK, price(tq.dAsk)},           {IDC_OD_BID, price(tq.dBid)},
        {IDC_OD_ASKVOL, volume(tq.nAskVolume)}, {IDC_OD_BIDVOL, volume(tq.nBidVolume)},
        {IDC_OD_UPPER, price(tq.dUpper)},       {IDC_OD_LOWER, price(tq.dLower)}};
    for (const auto& [id, text] : shown)
        SetDlgItemText(static_cast<int>(id), text.c_str());
    // The price box is rewritten only when it differs, since replacing an edit's text resets its
    // caret and selection while the user may be typing.
    if (Text(*this, IDC_OT_PRICE) != m_t.m_strPrice)
        SetDlgItemText(IDC_OT_PRICE, m_t.m_strPrice.c_str());
    m_bShowing = showing;
}

ORDERDLGVALUES COrderDlg::Values() const
{
    ORDERDLGVALUES v;
    v.nKind = m_t.m_byKind;
    // Any source other than SM_PARK is sent at once.
    v.nSendMode = m_t.m_nSource == SM_PARK ? SM_PARK : SM_SEND;
    v.nAccount = m_nAccount;
    // The account key is filled only for a valid index; otherwise it keeps its default and
    // nAccount alone tells that no account is chosen.
    if (m_nAccount >= 0 && static_cast<std::size_t>(m_nAccount) < m_arrAccountKeys.size())
        v.account = m_arrAccountKeys[static_cast<std::size_t>(m_nAccount)];
    // All nine bytes of the ticket's key are copied; the contract wizard fills seven and leaves
    // the rest zero.
    std::memcpy(v.key, m_t.m_Key, 9);
    v.strCode = m_t.m_strContract;
    v.bDecimals = m_t.Contract().bDecimals;
    v.nDirection = m_t.m_byDirection;
    v.nOffset = static_cast<int>(m_t.m_nOffset);
    v.nSpeculation = m_t.m_bySpeculation;
    v.dPrice = m_t.m_dPrice;
    v.nVolume = m_t.m_nLots;
    v.bCond = m_t.m_byStopFlags;
    v.dTrail = m_t.m_dTrailing;
    v.dStopLoss = m_t.m_dStopLoss;
    v.dTakeProfit = m_t.m_dTakeProfit;
    v.dTrigger = m_t.m_dTriggerPrice;
    v.nTriggerDirection = m_t.m_byCondition;
    v.bTimeCond = m_t.m_byTimeCondition;
    v.bReverse = m_t.m_bReverse != 0;
    // the simple window has no stop boxes: its opening orders may take the one-key default stops
    v.bOneKey = m_t.m_bSimple;
    // A non-negative index tells the callback the values replace that stored trigger record
    // instead of making a new order.
    v.nModifyIndex = m_nModifyTrigger;
    return v;
}

bool COrderDlg::AccountsReady(std::string& error) const
{
    // The single-account ticket is ready as soon as an account is selected; the multi-account
    // dialog checks its list instead.
    if (m_nAccount >= 0)
        return true;
    error = "没有登录的交易帐户!";
    return false;
}

bool COrderDlg::Submit(int buttonId)
{
    // The boxes are read before any check, so the ticket judges what is on screen.
    ReadBoxes();
    std::string error;
    int focus = 0;
    if (!AccountsReady(error)) {
        m_strLastError = error;
        AfxMessageBox(m_strLastError.c_str());
        return false;
    }
    // CollectOrder returns non-zero on a failure, with the message and the id of the control to
    // focus; the dialog stays open.
    if (m_t.CollectOrder(buttonId, error, focus) != 0) {
        m_strLastError = error;
        AfxMessageBox(error.c_str());
        if (CWnd* w = GetDlgItem(focus))
            w->SetFocus();
        return false;
    }
    const ORDERDLGVALUES v = Values();
    // A callback that returns false keeps the dialog open, with no message from here.
    if (m_fnOk && !m_fnOk(v))
        return false;
    // The base OnOK decides whether the window closes; IsWindowVisible tells afterwards whether it
    // stayed open for another order.
    CContractEntryDlg::OnOK();
    if (IsWindowVisible()) {
        // kept open for the next order: the lots and prices the order changed are shown again
        if (m_nAccount >= 0 && m_t.m_byKind == OK_SINGLE) {
            m_t.LoadPositions(m_model.Core(), static_cast<WORD>(m_nAccount));
            ShowOpenable(false);
        }
        ShowLots();
        // The clear-lots setting empties the lots only when the ticket stays open.
        if (m_t.Settings().bClearLots)
            ClearLots();
    }
    return true;
}

void COrderDlg::OnWizardChoice()
{
    CCodeInputDlg* wiz = m_pCodeInput;
    if (!wiz)
        return;
    // The chosen handle is read from the contract wizard, which stays open until hidden below.
    const DWORD handle = wiz->m_dwChosen;
    BYTE key9[9] = {};
    bool valid = false;
    {
        // The lock covers only the lookup; seven bytes of the record's key are copied, the rest of
        // key9 stays zero.
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        // A handle below HANDLE_STOCK_BASE names no security and counts as an invalid entry.
        if (handle >= HANDLE_STOCK_BASE)
            if (const STOCKCODE* rec = GetStockByHandle(Services().Securities(), handle)) {
                std::memcpy(key9, rec->abKey, 7);
                valid = true;
            }
    }
    // The wizard is hidden and emptied in every case, valid or not.
    wiz->ShowWindow(SW_HIDE);
    wiz->SetInputText("");
    if (!valid) {
        m_strLastError = "合约输入有误!";
        AfxMessageBox(m_strLastError.c_str());
        GotoDlgCtrl(GetDlgItem(IDC_OD_CONTRACT));
        return;
    }
    // A contract matching the current one in its first seven bytes reloads nothing; the focus
    // simply moves on to the direction.
    if (!m_t.HasContract() || std::memcmp(m_t.m_Key, key9, 7) != 0) {
        // The boxes are read first so the entries made so far go through the change.
        ReadBoxes();
        std::string error;
        if (!m_t.ChangeContract(key9, error)) {
            // An empty error from ChangeContract shows no message; the focus still returns to the
            // contract box.
            if (!error.empty()) {
                m_strLastError = error;
                AfxMessageBox(error.c_str());
            }
            GotoDlgCtrl(GetDlgItem(IDC_OD_CONTRACT));
            return;
        }
        if (m_nAccount >= 0 && m_t.m_byKind == OK_SINGLE)
            m_t.LoadPositions(m_model.Core(), static_cast<WORD>(m_nAccount));
        RefreshQuote();
        ShowTicket();
        // Openable lots are asked for again for the new contract on the single and multi-account
        // tickets.
        if (m_t.m_byKind == OK_SINGLE || m_t.m_byKind == OK_MULTI)
            ShowOpenable(true);
    }
    GotoDlgCtrl(GetDlgItem(IDC_OD_DIRECTION));
}

void COrderDlg::OnOK()
{
    // Enter acts as the order button it was pressed on; anywhere else it has moved on as Tab, so an
    // OK from elsewhere (the Cancel button) cancels
    CWnd* f = GetFocus();
    // OrderTicketOkButton maps the focused control to the order button Enter stands for, or 0 for
    // none.
    if (const int button = OrderTicketOkButton(f ? f->GetDlgCtrlID() : 0))
        Submit(button);
    else
        OnCancel();
}

BOOL COrderDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // While the dialog writes to its own controls, their notifications go straight to the base and
    // leave the ticket alone.
    if (m_bShowing)
        return CDialog::OnCommand(wParam, lParam);
    // the hint line speaks of the control that has the focus: a choice its keys, a button or a check
    // box nothing (the boxes say theirs below, with their text selected)
    if (code == CBN_SETFOCUS || code == BN_SETFOCUS) {
        // The hint depends on whether the trigger is ticked; the notification itself is not passed
        // on.
        SetDlgItemText(IDC_OD_HINT, OrderTicketHint(id, m_t.m_abChecked[COrderTicket::C_TRIGGER]));
        return TRUE;
    }
    // Losing the focus is swallowed too; the next control's set-focus message replaces the hint.
    if (code == CBN_KILLFOCUS || code == BN_KILLFOCUS)
        return TRUE;
    switch (id) {
    case ID_WIZARD_CHOICE:
        OnWizardChoice();
        return TRUE;
    case IDC_OT_ORDER:
    case IDC_OT_REVERSE:
    case IDC_OT_PARK:
        Submit(id);
        return TRUE;
    case IDC_OD_DIRECTION:
        if (code == CBN_SELCHANGE) {
            ReadBoxes();
            // The boxes are read first so a typed price or lots are not overwritten when
            // ShowTicket writes the ticket back.
            m_t.SetDirection(static_cast<CComboBox*>(GetDlgItem(IDC_OD_DIRECTION))->GetCurSel());
            ShowTicket();
        }
        return TRUE;
    case IDC_OD_OFFSET:
        if (code == CBN_SELCHANGE) {
            ReadBoxes();
            m_t.SetOffset(static_cast<CComboBox*>(GetDlgItem(IDC_OD_OFFSET))->GetCurSel());
            ShowTicket();
        }
        return TRUE;
    case IDC_OD_LINK:
        if (code == CBN_SELCHANGE) {
            // The link mode changes without reading the boxes; RefreshQuote recomputes the linked
            // price from the quote and rewrites the price box only if it changed.
            m_t.SetLinkMode(static_cast<CComboBox*>(GetDlgItem(IDC_OD_LINK))->GetCurSel());
            RefreshQuote();
        }
        return TRUE;
    case IDC_OD_ACCOUNT:
        if (code == CBN_SELCHANGE) {
            ReadBoxes();
            // A new account reloads its positions for every kind, asks its margin only on the
            // single-account ticket, and shows the lots in all cases.
            if (m_nAccount >= 0)
                m_t.LoadPositions(m_model.Core(), static_cast<WORD>(m_nAccount));
            if (m_t.m_byKind == OK_SINGLE)
                ShowOpenable(true);
            ShowLots();
        }
        return TRUE;
    case IDC_OD_CLOSABLE:
        ReadBoxes();
        // The closable text is an SS_NOTIFY static, so a click arrives here as a command and the
        // ticket decides what it changes.
        m_t.ClickClosable();
        ShowTicket();
        return TRUE;
    case IDC_OD_ASK:
    case IDC_OD_BID:
    case IDC_OD_UPPER:
    case IDC_OD_LOWER: {
        // a quote price clicked: the order's price, the linkage off
        static const std::pair<UINT, int> which[] = {
            {IDC_OD_ASK, 0}, {IDC_OD_BID, 1}, {IDC_OD_UPPER, 2}, {IDC_OD_LOWER, 3}};
        // Each quote control maps to the index ClickQuote takes: ask 0, bid 1, upper limit 2,
        // lower limit 3.
        ReadBoxes();
        for (const auto& [ctl, w] : which)
            if (static_cast<int>(ctl) == id)
                m_t.ClickQuote(w);
        ShowTicket();
        return TRUE;
    }
    case IDC_OD_ADD5:
    case IDC_OD_ADD20:
    case IDC_OD_ADD50:
        ReadBoxes();
        // Each button adds its own count, e.g. three presses of 20 add 60 lots.
        m_t.AddLots(id == static_cast<int>(IDC_OD_ADD5) ? 5 : id == static_cast<int>(IDC_OD_ADD20) ? 20 : 50);
        ShowTicket();
        if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(IDC_OT_LOTS))) {
            e->SetFocus();
            e->SetSel(0, -1);
        }
        // ShowTicket wrote the lots while m_bShowing was set, so its EN_CHANGE was passed by; the
        // posted one arrives after the flag is cleared and makes the multi-account dialog share
        // out the new number.
        if (m_t.m_byKind == OK_MULTI)
            PostMessage(WM_COMMAND, MAKELONG(IDC_OT_LOTS, EN_CHANGE), 0);
        return TRUE;
    case IDC_OD_OPENABLE:
        ReadBoxes();
        m_t.ClickOpenable();
        ShowTicket();
        return TRUE;
    default:
        // Four condition check boxes follow IDC_OD_CHECK_FIRST, one per condition.
        if (id >= static_cast<int>(IDC_OD_CHECK_FIRST) && id < static_cast<int>(IDC_OD_CHECK_FIRST) + 4) {
            ReadBoxes();
            const int c = id - static_cast<int>(IDC_OD_CHECK_FIRST);
            // ReadBoxes has just taken the tick from the box; Check lets the ticket apply what a
            // ticked or unticked condition implies.
            m_t.Check(static_cast<COrderTicket::Cond>(c), m_t.m_abChecked[c]);
            ShowTicket();
            // a condition turned on: on to its value, the trigger first to its comparison
            if (m_t.m_abChecked[c]) {
                // The focus goes to the newly ticked condition only if ShowTicket made that
                // control visible.
                const bool trigger = c == COrderTicket::C_TRIGGER;
                if (CWnd* w = GetDlgItem(trigger ? int(IDC_OD_COMPARE) : int(IDC_OD_TRIGGER) + c);
                    w && w->IsWindowVisible()) {
                    GotoDlgCtrl(w);
                    if (trigger)
                        SetDlgItemText(IDC_OD_HINT, OrderTicketHint(IDC_OD_COMPARE, true));
                }
            }
            return TRUE;
        }
        // A new comparison only needs reading into the ticket; nothing else on screen depends on
        // it.
        if (id == IDC_OD_COMPARE && code == CBN_SELCHANGE) {
            ReadBoxes();
            return TRUE;
        }
        // The price box taking the focus is reported before any typing, so the ticket knows the
        // user is at the price.
        if (id == IDC_OT_PRICE && code == EN_SETFOCUS)
            m_t.PriceTouched();
        // A typed price turns the linkage off: the ticket takes the text and the link box goes to
        // item 0, under m_bShowing so that change is not handled as a new link mode.
        if (id == IDC_OT_PRICE && code == EN_CHANGE) {
            m_t.PriceTyped(Text(*this, IDC_OT_PRICE));
            m_bShowing = true;
            static_cast<CComboBox*>(GetDlgItem(IDC_OD_LINK))->SetCurSel(0);
            m_bShowing = false;
        }
        // Any edit taking the focus shows its hint and selects its changeable digits; everything
        // else in this branch still reaches the base.
        if (code == EN_SETFOCUS) {
            SetDlgItemText(IDC_OD_HINT, OrderTicketHint(id, m_t.m_abChecked[COrderTicket::C_TRIGGER]));
            SelectEditTail(id);
        }
        return CDialog::OnCommand(wParam, lParam);
    }
}

BOOL COrderDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
    // Only up-down notifications from the lots spin through the last condition spin are handled;
    // others go to the base.
    if (nm && nm->hdr.code == UDN_DELTAPOS && wParam >= IDC_OD_SPIN_LOTS && wParam <= IDC_OD_SPIN_PRICE + 4) {
        // fields 0-3 the lots by 1, 5, 20, 50; 4-8 the price boxes; the up arrow gives a negative step
        ReadBoxes();
        // The field is the spin's offset from the lots spin, and a negative delta, the up arrow
        // under the reversed range, steps up.
        m_t.Step(static_cast<int>(wParam - IDC_OD_SPIN_LOTS), nm->iDelta < 0);
        ShowTicket();
        *pResult = 0;
        return TRUE;
    }
    return CContractEntryDlg::OnNotify(wParam, lParam, pResult);
}

BOOL COrderDlg::IsContractEditFocused()
{
    CWnd* f = GetFocus();
    // The contract box is the only control whose keys are routed to the keyboard wizard.
    return f && f == GetDlgItem(IDC_OD_CONTRACT);
}

BOOL COrderDlg::PreTranslateMessage(MSG* pMsg)
{
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) && IsContractEditFocused()) {
        // on the contract box: Esc stays, Enter and the arrows up and down move through the
        // dialog, the other keys go to the keyboard wizard
        const WPARAM vk = pMsg->wParam;
        if (vk == VK_ESCAPE)
            return TRUE;
        // Shift and Tab also stay with the dialog, so Shift+Tab leaves the contract box as it
        // would any other.
        if (vk != VK_RETURN && vk != VK_UP && vk != VK_DOWN && vk != VK_SHIFT && vk != VK_TAB)
            return CContractEntryDlg::PreTranslateMessage(pMsg);
    }
    // the left and right arrows switch the trigger's comparison between "<=" and ">="
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) &&
        (pMsg->wParam == VK_LEFT || pMsg->wParam == VK_RIGHT)) {
        // The key release is eaten as well, so neither half of the key reaches the combo's own
        // arrow handling.
        auto* cmp = dynamic_cast<CComboBox*>(GetDlgItem(IDC_OD_COMPARE));
        if (cmp && GetFocus() == cmp) {
            if (pMsg->message == WM_KEYDOWN) {
                // The choice flips between 0 ("<=") and 1 (">=") and the ticket takes the new
                // value at once, without a full read of the boxes.
                cmp->SetCurSel(cmp->GetCurSel() == 1 ? 0 : 1);
                m_t.SetCondition(cmp->GetCurSel());
            }
            return TRUE;
        }
    }
    // Stepping a box by key follows the usual read, change, show cycle, then reselects the box's
    // tail, which ShowTicket's rewrite cleared.
    if (TicketKeyTaken(*pMsg, [this](int id, bool up) {
            ReadBoxes();
            m_t.Step(OrderTicketFieldOfBox(id), up);
            ShowTicket();
            SelectEditTail(id);
        }))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

long COrderDlg::AccountRowNow()
{
    // An index outside the stored keys gives -1, as does an account no longer in the model.
    if (m_nAccount < 0 || static_cast<std::size_t>(m_nAccount) >= m_arrAccountKeys.size())
        return -1;
    const TRADEACCOUNTKEY& k = m_arrAccountKeys[static_cast<std::size_t>(m_nAccount)];
    for (std::size_t i = 0; i < m_model.AccountCount(); ++i) {
        const TRADEACCOUNT a = m_model.AccountAt(i);
        // A row matches on broker and investor together, so the same investor under two brokers is
        // not confused.
        if (a.bBroker == k.bBroker && FieldText(a.szInvestor) == k.strInvestor)
            return static_cast<long>(i);
    }
    return -1;
}

LRESULT COrderDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the three account messages are handled here; everything else goes to the base.
    if (message != WM_OD_POSITIONS && message != WM_OD_FUNDS && message != WM_OD_OPENABLE)
        return CDialog::WindowProc(message, wParam, lParam);
    // the changes are of one account, named by its key: the ticket's own account is found again
    const long row = AccountRowNow();
    // 0xFFFF stands for no account when the ticket's account is gone; the ticket compares it with
    // the account the message names.
    const WORD accountId = row >= 0 ? m_model.AccountAt(static_cast<std::size_t>(row)).wKey : 0xFFFF;
    switch (message) {
    case WM_OD_POSITIONS:
        // Positions reload only for a message about this ticket's account and only when its row
        // still exists.
        if (m_t.WantsAccountChange(wParam, accountId, IsWindowVisible()) && row >= 0) {
            m_t.LoadPositions(m_model.Core(), static_cast<WORD>(row));
            ShowOpenable(false);
        }
        return 0;
    case WM_OD_FUNDS:
        if (m_t.WantsAccountChange(wParam, accountId, IsWindowVisible()))
            ShowOpenable(false);
        return 0;
    case WM_OD_OPENABLE:
        // The ticket takes the posted openable lots if they concern this account; only then are
        // the texts shown again.
        if (m_t.OnOpenableLots(wParam, lParam, accountId))
            ShowLots();
        return 0;
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- several accounts

CMultiAccountOrderDlg::CMultiAccountOrderDlg(CTradeBarModel& model, const TRADEORDER& preset,
                                             std::function<bool(const ORDERDLGVALUES&)> ok, CWnd* parent)
    : COrderDlg(model, preset, -1, std::move(ok), parent, OK_MULTI, IDD_MULTIORDERDLG)
{}

BOOL CMultiAccountOrderDlg::OnInitDialog()
{
    COrderDlg::OnInitDialog();
    // The flag is set while the box and list are filled, so their notifications do not run
    // ApplySelection half way.
    m_bShowing = true;
    MULTIORDERMEMORY& mem = MultiOrderMemory();
    auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_OD_ACCOUNT));
    box->ResetContent();
    const std::size_t n = m_model.AccountCount();
    // With more than one account the box begins with all accounts and a group item; each item's
    // data is MAS_ALL, MAS_GROUP or the account's wKey.
    if (n > 1) {
        box->SetItemData(box->AddString("全部帐户"), MAS_ALL);
        box->SetItemData(box->AddString("分组(1..99, 输入数字)"), MAS_GROUP);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const TRADEACCOUNT a = m_model.AccountAt(i);
        const int at = box->AddString((FieldText(a.szInvestor) + "-" + FieldToUtf8(a.szName, sizeof a.szName)).c_str());
        box->SetItemData(at, a.wKey);
    }
    box->SetCurSel(0);
    // With a single account the box is disabled; ApplySelection then leaves its text as it is.
    if (n == 1)
        box->EnableWindow(FALSE);
    // a close from a position row lists the group of the position's account
    if (m_t.m_nOffset != 0 && m_preset.acc.wId != 0) {
        // A close started from a position row takes the group of that position's account, if it
        // lies in 1 to 99, as the remembered group.
        for (std::size_t i = 0; i < n; ++i) {
            const TRADEACCOUNT a = m_model.AccountAt(i);
            if (a.wKey == m_preset.acc.wId && a.nGroup > 0 && a.nGroup < 100)
                mem.nGroup = a.nGroup;
        }
    }
    auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_MA_LIST));
    list->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    list->InsertColumn(0, "", LVCFMT_CENTER, 20);
    list->InsertColumn(1, "帐号", LVCFMT_LEFT, 96);
    for (int c = 2; c <= 5; ++c)
        list->InsertColumn(c, c == 2 ? "可开" : c == 3 ? "可平" : c == 4 ? "可平今" : "手数", LVCFMT_RIGHT, 62);
    auto* mode = static_cast<CComboBox*>(GetDlgItem(IDC_MA_MODE));
    for (int m = 0; m < kMultiModeCount; ++m)
        mode->AddString(MultiModeName(m));
    // The offset at opening is the reference ShowLots compares with, to see a switch between
    // opening and closing.
    m_nLastOffset = static_cast<int>(m_t.m_nOffset);
    mode->SetCurSel(m_t.m_nOffset == 0 ? mem.nOpenMode : mem.nCloseMode);
    // A remembered group outside 0 to 99 is reset to 0, meaning all accounts.
    if (mem.nGroup < 0 || mem.nGroup > 99)
        mem.nGroup = 0;
    if (n > 1)
        box->SetWindowText(mem.nGroup ? std::to_string(mem.nGroup).c_str() : "");
    m_bShowing = false;
    // Forced, so the list is built even though nothing has changed yet; ModeChanged then writes
    // the mode's number and shares out the lots.
    ApplySelection(true);
    ModeChanged();
    return FALSE;
}

int CMultiAccountOrderDlg::Mode() const
{
    const int m = static_cast<CComboBox*>(GetDlgItem(IDC_MA_MODE))->GetCurSel();
    return m >= 0 && m < kMultiModeCount ? m : 0;
}

void CMultiAccountOrderDlg::ApplySelection(bool force)
{
    std::vector<MULTIACCOUNTINFO> infos;
    for (std::size_t i = 0; i < m_model.AccountCount(); ++i) {
        const TRADEACCOUNT a = m_model.AccountAt(i);
        // A weight of zero or less counts as 1.0.
        infos.push_back({FieldText(a.szInvestor), a.nGroup, a.nStation, a.fWeight > 0 ? a.fWeight : 1.0F});
    }
    auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_OD_ACCOUNT));
    // The box text is parsed whatever produced it: a chosen item, a typed group number or the tail
    // of an account number.
    const MULTISELECTION sel = ParseMultiSelection(box->GetWindowText().c_str(), infos);
    // A group or all-accounts entry is rewritten in its standard wording, under m_bShowing so the
    // rewrite raises no second selection.
    if (box->IsWindowEnabled() && sel.nKind != MAS_ACCOUNT) {
        m_bShowing = true;
        box->SetWindowText(sel.nKind == MAS_GROUP ? MultiGroupItemText(sel.nGroup).c_str() : "全部帐户");
        m_bShowing = false;
    }
    // A change is the first selection, a different kind, another group number or another account.
    const bool changed = !m_bHaveSel || sel.nKind != m_sel.nKind ||
                         (sel.nKind == MAS_GROUP && sel.nGroup != m_sel.nGroup) ||
                         (sel.nKind == MAS_ACCOUNT && sel.nAccount != m_sel.nAccount);
    if (!force && !changed)
        return;
    m_sel = sel;
    m_bHaveSel = true;
    // A group selection is remembered by its number and an all-accounts one as group 0; a single
    // account leaves the memory alone.
    if (sel.nKind == MAS_GROUP)
        MultiOrderMemory().nGroup = sel.nGroup;
    else if (sel.nKind == MAS_ALL)
        MultiOrderMemory().nGroup = 0;
    m_rows.clear();
    // the group file is the user's own; it is read as it stands when the list is made
    const std::vector<MULTITEAMMEMBER> team = ParseMultiTeamLines(GetPrivateProfileSection(
        "Accounts", std::string(Services().Paths().strHomeDir.c_str()) + "AccountInMultiTeam.txt"));
    // The group file is read from the home directory each time the selection changes; each
    // selected account comes with its index and weight.
    for (const auto& [ai, weight] : MultiSelectedAccounts(sel, infos, team)) {
        MULTIACCOUNTROW r;
        r.nAccount = ai;
        r.bBroker = m_model.AccountAt(static_cast<std::size_t>(ai)).bBroker;
        r.strInvestor = infos[static_cast<std::size_t>(ai)].strInvestor;
        r.dWeight = weight;
        m_rows.push_back(r);
    }
    FillList();
    const bool any = !m_rows.empty();
    GetDlgItem(IDC_MA_MODE)->ShowWindow(any ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_MA_MODECAPTION)->ShowWindow(any ? SW_SHOW : SW_HIDE);
    // With no rows the mode box goes and the lots caption returns to plain lots.
    if (!any)
        SetDlgItemText(IDC_MA_LOTSCAPTION, "手数");
    // Margins are asked for the new rows, then the number in the lots box is shared out among
    // them.
    LoadRows(true);
    Allocate();
}

void CMultiAccountOrderDlg::FillList()
{
    auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_MA_LIST));
    list->DeleteAllItems();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const std::string& id = m_rows[i].strInvestor;
        const int at = list->InsertItem(static_cast<int>(i), "");
        // Long account numbers show only their last 10 characters, so a 12-character number loses
        // its first two.
        list->SetItemText(at, 1, (id.size() > 10 ? id.substr(id.size() - 10) : id).c_str());
        // Each row keeps its account index as item data and starts ticked.
        list->SetItemData(at, static_cast<DWORD_PTR>(m_rows[i].nAccount));
        list->SetCheck(at, TRUE);
        ShowRow(at);
    }
}

void CMultiAccountOrderDlg::ShowRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return;
    const MULTIACCOUNTROW& r = m_rows[static_cast<std::size_t>(row)];
    auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_MA_LIST));
    const bool sell = m_t.m_byDirection != 0;
    // A sell closes long positions and a buy closes short ones, so the closable counts come from
    // the opposite side.
    const LONG closable = sell ? r.nLong : r.nShort, today = sell ? r.nLongToday : r.nShortToday;
    // An unknown openable count (-1) and a zero closable count show empty; the lots always show, 0
    // included.
    list->SetItemText(row, 2, r.nOpenable >= 0 ? std::to_string(r.nOpenable).c_str() : "");
    list->SetItemText(row, 3, closable > 0 ? std::to_string(closable).c_str() : "");
    list->SetItemText(row, 4, today > 0 ? std::to_string(today).c_str() : "");
    list->SetItemText(row, 5, std::to_string(r.nLots).c_str());
}

void CMultiAccountOrderDlg::ShowOpenable(bool ask)
{
    LoadRows(ask);
    Allocate();
}

void CMultiAccountOrderDlg::OnMarginsArrived()
{
    if (GetSafeHwnd() && m_nModifyTrigger < 0)
        ShowOpenable(false);
}

void CMultiAccountOrderDlg::LoadRows(bool ask)
{
    if (!m_t.HasContract())
        return;
    // The ticket's ComputeOpenable serves every row, so its own openable count is saved here and
    // put back after the loop.
    const LONG openableBefore = m_t.m_nOpenable;
    for (MULTIACCOUNTROW& r : m_rows) {
        const TRADEACCOUNT a = m_model.AccountAt(static_cast<std::size_t>(r.nAccount));
        r.dAvailable = a.dAvailable;
        // Counts are zeroed first, so an account without a position in the contract shows none.
        r.nLong = r.nShort = r.nLongToday = r.nShortToday = 0;
        m_model.Core().GetPositionVolumes(static_cast<WORD>(r.nAccount), m_t.m_Key, r.nLong, r.nShort, r.nLongToday,
                                          r.nShortToday);
        // the openable lots come from the account's margin rate once it is known
        double rate = 0;
        // A row's openable count stays -1 until its account's margin rate is known.
        r.nOpenable = -1;
        const std::size_t ai = static_cast<std::size_t>(r.nAccount);
        if (m_t.m_nContract != 0xFFFF && (ask ? m_model.Margins().RequestMarginRate(ai, m_t.m_nContract, rate) != 0
                                              : m_model.Margins().FindMarginRate(ai, m_t.m_nContract, rate))) {
            m_t.ComputeOpenable(rate, a.dAvailable);
            r.nOpenable = m_t.m_nOpenable;
        }
    }
    m_t.m_nOpenable = openableBefore;
}

void CMultiAccountOrderDlg::ModeChanged()
{
    // Without rows there is nothing to share out and the mode is not remembered.
    if (m_rows.empty())
        return;
    MULTIORDERMEMORY& mem = MultiOrderMemory();
    const int mode = Mode();
    (m_t.m_nOffset == 0 ? mem.nOpenMode : mem.nCloseMode) = mode;
    // The mode is remembered for the side being traded, opening or closing, and the lots caption
    // names what the number means in that mode.
    SetDlgItemText(IDC_MA_LOTSCAPTION, MultiModeCaption(mode));
    char n[32];
    // "%g" writes the remembered number without trailing zeros, e.g. 3 as "3" and 2.5 as "2.5".
    std::snprintf(n, sizeof n, "%g", mem.adNumber[mode]);
    // The number is written under m_bShowing so its EN_CHANGE does not share out twice;
    // m_t.m_strLots is set by hand since no ReadBoxes follows.
    m_bShowing = true;
    SetDlgItemText(IDC_OT_LOTS, n);
    m_bShowing = false;
    m_t.m_strLots = n;
    Allocate();
}

void CMultiAccountOrderDlg::Allocate()
{
    const int mode = Mode();
    // Text that is not a number gives 0; the text is kept so OnCommand shares out again only when
    // it actually changes.
    const double n = std::atof(Text(*this, IDC_OT_LOTS).c_str());
    m_strLastNumber = Text(*this, IDC_OT_LOTS);
    if (!AllocateMultiLots(m_rows, mode, n, static_cast<int>(m_t.m_nOffset), m_t.m_byDirection,
                           m_t.m_Key[0] == 48 || m_t.m_Key[0] == 51)) {
        // by position only closes: an opening falls back to the same lots for every account
        MultiOrderMemory().nOpenMode = 0;
        // The mode box is set to 0 before ModeChanged, which stores mode 0 and shares out the lots
        // again.
        static_cast<CComboBox*>(GetDlgItem(IDC_MA_MODE))->SetCurSel(0);
        ModeChanged();
        return;
    }
    // Every row is redrawn with its new lots.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        ShowRow(static_cast<int>(i));
}

void CMultiAccountOrderDlg::ShowLots()
{
    COrderDlg::ShowLots();
    // Without the mode box only the base texts are updated.
    if (!GetDlgItem(IDC_MA_MODE))
        return;
    // between opening and closing the ticket takes the last mode of the other side
    const int offset = static_cast<int>(m_t.m_nOffset);
    // On a switch between opening and closing the mode box takes the mode last used on the new
    // side, and ModeChanged writes that mode's number and shares it out.
    if ((offset == 0) != (m_nLastOffset == 0) && !m_rows.empty()) {
        m_nLastOffset = offset;
        const MULTIORDERMEMORY& mem = MultiOrderMemory();
        static_cast<CComboBox*>(GetDlgItem(IDC_MA_MODE))->SetCurSel(offset == 0 ? mem.nOpenMode : mem.nCloseMode);
        ModeChanged();
        return;
    }
    m_nLastOffset = offset;
    Allocate();
}

void CMultiAccountOrderDlg::EditRowLots(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return;
    MULTIACCOUNTROW& r = m_rows[static_cast<std::size_t>(row)];
    const bool sell = m_t.m_byDirection != 0;
    const LONG closable = sell ? r.nLong : r.nShort, today = sell ? r.nLongToday : r.nShortToday;
    // The hint reads the openable count, then the closable and today's closable when there are
    // any, e.g. "可开10, 可平4/2".
    std::string line = "可开" + std::to_string(r.nOpenable >= 0 ? r.nOpenable : 0);
    if (closable > 0) {
        line += ", 可平" + std::to_string(closable);
        if (today > 0)
            line += "/" + std::to_string(today);
    }
    CTradeConfirmDlg dlg("下单手数", "帐号 " + r.strInvestor, r.nLots, this);
    dlg.m_strHint = line;
    // Only a new count from 1 to 4999 is taken; a cancel, a number out of range or the same count
    // leaves the row as it was.
    if (dlg.DoModal() != IDOK || dlg.m_nNumber < 1 || dlg.m_nNumber > 4999 || dlg.m_nNumber == r.nLots)
        return;
    r.nLots = static_cast<LONG>(dlg.m_nNumber);
    ShowRow(row);
}

ORDERDLGVALUES CMultiAccountOrderDlg::Values() const
{
    // The base values come with the ticket's fields; the account fields are replaced by one entry
    // per ticked row with lots above zero.
    ORDERDLGVALUES v = COrderDlg::Values();
    v.nKind = OK_MULTI;
    v.nAccount = -1;
    auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_MA_LIST));
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (list->GetCheck(static_cast<int>(i)) && m_rows[i].nLots > 0) {
            v.arrAccountLots.emplace_back(m_rows[i].nAccount, m_rows[i].nLots);
            v.arrAccountKeys.push_back({m_rows[i].bBroker, m_rows[i].strInvestor});
        }
    return v;
}

bool CMultiAccountOrderDlg::AccountsReady(std::string& error) const
{
    auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_MA_LIST));
    // The first ticked row with lots makes the order possible; the typed number is then remembered
    // under the current mode.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (list->GetCheck(static_cast<int>(i)) && m_rows[i].nLots > 0) {
            // the number typed is kept for this mode
            MultiOrderMemory().adNumber[Mode()] = std::atof(Text(*this, IDC_OT_LOTS).c_str());
            return true;
        }
    error = "没有可下单的帐户!";
    return false;
}

BOOL CMultiAccountOrderDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (m_bShowing)
        return CDialog::OnCommand(wParam, lParam);
    // the hint line follows the focus as on the ticket of one account; the accounts box has its own
    if ((code == CBN_SETFOCUS || code == BN_SETFOCUS) && id != static_cast<int>(IDC_OD_ACCOUNT))
        return COrderDlg::OnCommand(wParam, lParam);
    // Focus notifications other than the account box's have already gone to the base for the hint.
    switch (id) {
    case IDC_OD_ACCOUNT:
        if (code == CBN_SELCHANGE)
            ApplySelection(false);
        // The account box is an editable drop-down, so its focus can arrive as either
        // notification; both show the same hint.
        if (code == EN_SETFOCUS || code == CBN_SETFOCUS)
            SetDlgItemText(IDC_OD_HINT, "0:全部帐户 1..99:分组 帐号尾串:单客户");
        return TRUE;
    case IDC_MA_MODE:
        if (code == CBN_SELCHANGE)
            ModeChanged();
        return TRUE;
    case IDC_OT_LOTS:
        // Only a real change of the typed number shares out the lots again; the base still gets
        // the notification.
        if (code == EN_CHANGE && Text(*this, IDC_OT_LOTS) != m_strLastNumber)
            Allocate();
        return COrderDlg::OnCommand(wParam, lParam);
    case IDC_OT_ORDER:
    case IDC_OT_REVERSE:
    case IDC_OT_PARK:
        // a selection typed and not yet left counts (the buttons also tell of their focus)
        if (code == BN_CLICKED)
            ApplySelection(false);
        // The order buttons then go through the base, which submits with these values.
        return COrderDlg::OnCommand(wParam, lParam);
    default:
        return COrderDlg::OnCommand(wParam, lParam);
    }
}

BOOL CMultiAccountOrderDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // A double-click on a row opens its lots editor; a click on no row gives an item of -1, which
    // EditRowLots ignores.
    if (hdr && hdr->idFrom == IDC_MA_LIST && hdr->code == NM_DBLCLK) {
        EditRowLots(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
        return TRUE;
    }
    return COrderDlg::OnNotify(wParam, lParam, pResult);
}

LRESULT CMultiAccountOrderDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // what the bar posts about one account: that account's row, then the lots again
    if (message == WM_OD_POSITIONS || message == WM_OD_FUNDS || message == WM_OD_OPENABLE) {
        // Any of the three messages reloads every row from the model without asking margins again,
        // whichever account it concerns.
        ShowOpenable(false);
        return 0;
    }
    return COrderDlg::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- stop settings

CStopLossSettingDlg::CStopLossSettingDlg(CStopSettingsModel& m, CWnd* parent) : CDialog(IDD_STOPSETTING, parent), m_m(m)
{
    RegisterOrderDialogTemplates();
}

BOOL CStopLossSettingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText((std::string("止损止盈设置 - ") + m_m.Caption()).c_str());
    SetDlgItemText(IDC_SS_TEXT, m_m.m_strText.c_str());
    // The lots box takes 8 characters and the four price boxes 15.
    LimitValueBoxes(*this, IDC_SS_BOX_FIRST,
                    {IDC_SS_BOX_FIRST + 1, IDC_SS_BOX_FIRST + 2, IDC_SS_BOX_FIRST + 3, IDC_SS_BOX_FIRST + 4});
    GetDlgItem(IDC_SS_REMOVE)->ShowWindow(m_m.RemoveShown() ? SW_SHOW : SW_HIDE);
    auto* cmp = static_cast<CComboBox*>(GetDlgItem(IDC_SS_COMPARE));
    cmp->AddString("<=");
    cmp->AddString(">=");
    // the lots of a given order are that order's
    if (m_m.m_order.key[0])
        if (auto* lots =
                qobject_cast<QLineEdit*>(GetDlgItem(IDC_SS_BOX_FIRST + CStopSettingsModel::BOX_LOTS)->GetWidget()))
            lots->setReadOnly(true);
    // Every spin steps the other way round, and for a given order its lots spin is disabled along
    // with the read-only lots box.
    for (int b = 0; b < CStopSettingsModel::BOX_COUNT; ++b)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(static_cast<int>(IDC_SS_SPIN_FIRST) + b))) {
            spin->SetRange(100, 0); // the up arrow: a negative step
            if (b == CStopSettingsModel::BOX_LOTS && m_m.m_order.key[0])
                spin->EnableWindow(FALSE);
        }
    ShowBoxes();
    return TRUE;
}

BOOL CStopLossSettingDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
    const int box = static_cast<int>(wParam) - static_cast<int>(IDC_SS_SPIN_FIRST);
    // The box is the spin's offset from the first spin; anything outside the boxes goes to the
    // base.
    if (nm && nm->hdr.code == UDN_DELTAPOS && box >= 0 && box < CStopSettingsModel::BOX_COUNT) {
        ReadBoxes();
        m_m.Step(static_cast<CStopSettingsModel::Box>(box), nm->iDelta < 0);
        // Only the stepped box is rewritten, so the other boxes keep their selection.
        SetDlgItemText(static_cast<int>(IDC_SS_BOX_FIRST) + box, m_m.m_astrBox[box].c_str());
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CStopLossSettingDlg::ShowBoxes()
{
    for (int b = 0; b < CStopSettingsModel::BOX_COUNT; ++b) {
        CheckDlgButton(static_cast<int>(IDC_SS_CHECK_FIRST) + b, m_m.m_abChecked[b] ? 1 : 0);
        SetDlgItemText(static_cast<int>(IDC_SS_BOX_FIRST) + b, m_m.m_astrBox[b].c_str());
        // a value box shows only while its condition is checked; the lots always
        const bool shown = b == CStopSettingsModel::BOX_LOTS || m_m.m_abChecked[b];
        // The spin follows its box, shown or hidden together.
        GetDlgItem(static_cast<int>(IDC_SS_BOX_FIRST) + b)->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        GetDlgItem(static_cast<int>(IDC_SS_SPIN_FIRST) + b)->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
    const bool trigger = m_m.m_abChecked[CStopSettingsModel::BOX_TRIGGER];
    static_cast<CComboBox*>(GetDlgItem(IDC_SS_COMPARE))->SetCurSel(m_m.m_byComparison ? 1 : 0);
    for (UINT id : {IDC_SS_COMPARE, IDC_SS_LASTPRICE})
        GetDlgItem(static_cast<int>(id))->ShowWindow(trigger ? SW_SHOW : SW_HIDE);
}

void CStopLossSettingDlg::ReadBoxes()
{
    for (int b = 0; b < CStopSettingsModel::BOX_COUNT; ++b)
        m_m.m_astrBox[b] = Text(*this, IDC_SS_BOX_FIRST + static_cast<UINT>(b));
    // ">=" (item 1) gives 1; "<=" or no selection gives 0.
    m_m.m_byComparison = static_cast<CComboBox*>(GetDlgItem(IDC_SS_COMPARE))->GetCurSel() == 1 ? 1 : 0;
}

BOOL CStopLossSettingDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP)
        return CDialog::PreTranslateMessage(pMsg);
    const UINT vk = static_cast<UINT>(pMsg->wParam);
    const bool down = pMsg->message == WM_KEYDOWN;
    // The focused control is found through the dialog widget's Qt focus; without a widget the id
    // is 0.
    CWnd* f = GetWidget() ? CWnd::FromWidget(GetWidget()->focusWidget()) : nullptr;
    const int id = f ? f->GetDlgCtrlID() : 0;
    const int box = id - static_cast<int>(IDC_SS_BOX_FIRST);
    const bool onBox = box >= 0 && box < CStopSettingsModel::BOX_COUNT;
    const bool onButton = id == IDOK || id == IDCANCEL || id == static_cast<int>(IDC_SS_REMOVE);
    // Enter on one of the three buttons reaches the base so the button acts.
    if (vk == VK_RETURN && onButton)
        return CDialog::PreTranslateMessage(pMsg);
    if ((vk == VK_LEFT || vk == VK_RIGHT) && onBox) {
        // left steps down, right up
        if (down) {
            // The boxes are read first so the step starts from what is typed; the key release is
            // eaten with the press.
            ReadBoxes();
            m_m.Step(static_cast<CStopSettingsModel::Box>(box), vk == VK_RIGHT);
            SetDlgItemText(static_cast<int>(id), m_m.m_astrBox[box].c_str());
        }
        return TRUE;
    }
    if (vk == VK_RETURN || vk == VK_UP || vk == VK_DOWN) {
        // Enter and down go to the next field shown, up to the one before
        std::vector<UINT> order;
        // The walk lists each box after its check box, the comparison just before the trigger box,
        // and OK last; the first box's check box is left out.
        for (int b = 0; b < CStopSettingsModel::BOX_COUNT; ++b) {
            if (b > 0)
                order.push_back(IDC_SS_CHECK_FIRST + static_cast<UINT>(b));
            if (b == CStopSettingsModel::BOX_TRIGGER)
                order.push_back(IDC_SS_COMPARE);
            order.push_back(IDC_SS_BOX_FIRST + static_cast<UINT>(b));
        }
        order.push_back(IDOK);
        const auto at = std::find(order.begin(), order.end(), static_cast<UINT>(id));
        if (down && at != order.end()) {
            const int step = vk == VK_UP ? -1 : 1;
            // The walk skips hidden controls and stops at either end without wrapping round.
            for (auto i = static_cast<long>(at - order.begin()) + step; i >= 0 && i < static_cast<long>(order.size());
                 i += step) {
                CWnd* w = GetDlgItem(static_cast<int>(order[static_cast<std::size_t>(i)]));
                if (w && w->IsWindowVisible()) {
                    GotoDlgCtrl(w);
                    break;
                }
            }
        }
        // Keys on listed controls are always eaten; Enter elsewhere, on the first check box or
        // Cancel, reaches the base.
        return at != order.end() || vk != VK_RETURN ? TRUE : CDialog::PreTranslateMessage(pMsg);
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CStopLossSettingDlg::OnOK()
{
    ReadBoxes();
    // The check boxes are read here, together with the boxes, so Accept judges what is on screen.
    for (int b = 0; b < CStopSettingsModel::BOX_COUNT; ++b)
        m_m.m_abChecked[b] = IsDlgButtonChecked(static_cast<int>(IDC_SS_CHECK_FIRST) + b) != 0;
    std::string error;
    // A refused setting keeps the dialog open with the model's message.
    if (!m_m.Accept(error)) {
        AfxMessageBox(error.c_str());
        return;
    }
    EndDialog(IDOK);
}

BOOL CStopLossSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == static_cast<int>(IDC_SS_REMOVE)) {
        // Removing also ends with IDOK; the model's Remove has already recorded what happened.
        m_m.Remove();
        EndDialog(IDOK);
        return TRUE;
    }
    // Only clicks on the five check boxes are handled; the boxes are read first so a typed value
    // survives ShowBoxes.
    if (id >= static_cast<int>(IDC_SS_CHECK_FIRST) && id < static_cast<int>(IDC_SS_CHECK_FIRST) + 5 &&
        HIWORD(wParam) == BN_CLICKED) {
        ReadBoxes();
        const int b = id - static_cast<int>(IDC_SS_CHECK_FIRST);
        m_m.Check(static_cast<CStopSettingsModel::Box>(b), IsDlgButtonChecked(id) != 0);
        ShowBoxes();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- confirmation

CConfirm3Dlg::CConfirm3Dlg(const std::string& title, const std::string& text, const std::string& b1,
                           const std::string& b3, const std::string& b4, CWnd* parent)
    : CDialog(IDD_CONFIRM3, parent), m_strTitle(title), m_strText(text), m_b1(b1), m_b3(b3), m_b4(b4)
{
    RegisterOrderDialogTemplates();
}

BOOL CConfirm3Dlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle.c_str());
    SetDlgItemText(IDC_C3_TEXT, m_strText.c_str());
    // An empty text keeps the template's caption on the first button.
    if (!m_b1.empty())
        SetDlgItemText(IDC_C3_B1, m_b1.c_str());
    // Confirm3Buttons decides from the two texts which extra buttons show; the texts are set
    // whether or not their buttons show.
    const CONFIRM3BUTTONS b = Confirm3Buttons(m_b3, m_b4);
    SetDlgItemText(IDC_C3_B3, m_b3.c_str());
    SetDlgItemText(IDC_C3_B4, m_b4.c_str());
    GetDlgItem(IDC_C3_B3)->ShowWindow(b.bButton3 ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_C3_B4)->ShowWindow(b.bButton4 ? SW_SHOW : SW_HIDE);
    // the first button holds the focus: Enter and Space answer it, Esc goes back; the text is
    // only read
    GotoDlgCtrl(GetDlgItem(IDC_C3_B1));
    return FALSE;
}

BOOL CConfirm3Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDOK || id == static_cast<int>(IDC_C3_B3) || id == static_cast<int>(IDC_C3_B4) || id == IDCANCEL) {
        // OK answers 1, Cancel 0, the second button 3 and the third 4; only Cancel ends with
        // IDCANCEL.
        m_nResult = Confirm3Result(id == IDOK ? 1 : id == IDCANCEL ? 0 : id == static_cast<int>(IDC_C3_B3) ? 3 : 4);
        EndDialog(id == IDCANCEL ? IDCANCEL : IDOK);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CConfirm3Dlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        // Enter answers the button that has the focus, and the first one from the text
        CWnd* pFocus = GetFocus();
        // Enter answers the focused second, third or Cancel button, and OK from anywhere else; the
        // command is posted so it runs after this key message is done.
        UINT id = IDOK;
        for (UINT b : {IDC_C3_B3, IDC_C3_B4, static_cast<UINT>(IDCANCEL)})
            if (pFocus && pFocus == GetDlgItem(static_cast<int>(b)))
                id = b;
        PostMessage(WM_COMMAND, id, 0);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

int CConfirm3Dlg::Run()
{
    // The result is reset so a dialog ended with no answer recorded is caught below.
    m_nResult = 0;
    const INT_PTR r = DoModal();
    // a dialog answered from outside (OnOK) counts as the first button
    if (r == IDOK && m_nResult == 0)
        m_nResult = 1;
    // A dialog ended with IDCANCEL always answers 0.
    return r == IDOK ? m_nResult : 0;
}

// ---------------------------------------------------------------- order programs

COrderProgEditDlg::COrderProgEditDlg(const std::string& name, const std::string& path, CWnd* parent)
    : CDialog(IDD_ORDERPROGEDIT, parent), m_strName(name), m_strPath(path)
{
    RegisterOrderDialogTemplates();
}

BOOL COrderProgEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_PE_NAME, m_strName.c_str());
    SetDlgItemText(IDC_PE_PATH, m_strPath.c_str());
    return TRUE;
}

void COrderProgEditDlg::OnOK()
{
    // Both entries are taken as typed; an empty name or path is not refused here.
    m_strName = Text(*this, IDC_PE_NAME);
    m_strPath = Text(*this, IDC_PE_PATH);
    EndDialog(IDOK);
}

BOOL COrderProgEditDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_PE_BROWSE) {
        CFileDialog fd(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "所有文件 (*)|*||", this);
        if (fd.DoModal() == IDOK) {
            // a file that cannot be reached leaves the path as it was
            const std::string path = fd.GetPathName().c_str();
            // An empty choice also leaves the path as it was.
            if (!path.empty() && ::access(path.c_str(), F_OK) == 0)
                SetDlgItemText(IDC_PE_PATH, path.c_str());
        }
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

COrderProgDlg::COrderProgDlg(std::vector<std::string>& names, std::vector<std::string>& paths, CWnd* parent)
    : CDialog(IDD_ORDERPROGS, parent), m_list(names, paths), m_names(names), m_paths(paths)
{
    RegisterOrderDialogTemplates();
}

BOOL COrderProgDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* l = static_cast<CListBox*>(GetDlgItem(IDC_OP_LIST));
    // Each item is 16 + 16/3 = 21 pixels high, the division truncating 5.33 to 5.
    l->SetItemHeight(0, 16 + 16 / 3);
    // The first program is selected, or none (-1) when the list is empty.
    FillList(m_names.empty() ? -1 : 0);
    return TRUE;
}

void COrderProgDlg::FillList(int select)
{
    auto* l = static_cast<CListBox*>(GetDlgItem(IDC_OP_LIST));
    l->ResetContent();
    for (const std::string& n : m_names)
        l->AddString(n.c_str());
    l->SetCurSel(select);
}

BOOL COrderProgDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    auto* l = static_cast<CListBox*>(GetDlgItem(IDC_OP_LIST));
    switch (LOWORD(wParam)) {
    case IDC_OP_ADD: {
        COrderProgEditDlg edit(m_list.ProposedName(), std::string(), this);
        if (edit.DoModal() == IDOK) {
            // A negative index from Add means nothing was added, and the list is not refilled.
            const int at = m_list.Add(edit.m_strName, edit.m_strPath);
            if (at >= 0)
                FillList(at);
        }
        return TRUE;
    }
    case IDC_OP_MODIFY: {
        const int sel = l->GetCurSel();
        // Without a valid selection there is nothing to change.
        if (sel < 0 || static_cast<std::size_t>(sel) >= m_names.size())
            return TRUE;
        const std::size_t i = static_cast<std::size_t>(sel);
        COrderProgEditDlg edit(m_names[i], i < m_paths.size() ? m_paths[i] : std::string(), this);
        if (edit.DoModal() == IDOK && m_list.Modify(sel, edit.m_strName, edit.m_strPath))
            FillList(sel);
        return TRUE;
    }
    case IDC_OP_REMOVE:
        // The list model's Remove returns the index to select afterwards, which FillList passes to
        // SetCurSel.
        FillList(m_list.Remove(l->GetCurSel()));
        return TRUE;
    case IDC_OP_LIST:
        // A double-click on a program acts like the change button.
        if (HIWORD(wParam) == LBN_DBLCLK)
            return OnCommand(IDC_OP_MODIFY, 0);
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

// ---------------------------------------------------------------- margin centre

namespace {
BrowserOpener& Opener()
{
    // The default opener hands the local file to the desktop's handler; SetBrowserOpener replaces
    // it for every later call.
    static BrowserOpener opener = [](const std::string& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
    return opener;
}
} // namespace

void SetBrowserOpener(BrowserOpener opener) { Opener() = std::move(opener); }

namespace {
// pages written and not yet removed: the program may end before their time is up
std::vector<std::string>& PendingMarginPages()
{
    static std::vector<std::string> pages;
    return pages;
}
} // namespace

void RemoveMarginCenterPages()
{
    // Every page still listed is deleted and the list emptied, so a timer firing afterwards finds
    // nothing left to do.
    for (const std::string& p : PendingMarginPages())
        RemoveMarginCenterPage(p);
    PendingMarginPages().clear();
}

bool OpenMarginCenterPage(const std::string& dir, const std::string& url, const std::string& form, int removeAfterMs)
{
    // The page is written to disk and its text in memory wiped at once; an empty path means the
    // write failed and nothing was opened.
    std::string page = MarginCenterPostPage(url, form);
    const std::string path = WriteMarginCenterPage(dir, page);
    WipeString(page);
    if (path.empty())
        return false;
    // No opener, or an opener that fails, counts as not opened.
    const bool opened = Opener() && Opener()(path);
    // the token must not stay on disk once the browser has read the page, nor after the program
    PendingMarginPages().push_back(path);
    // After a successful open the page stays removeAfterMs milliseconds for the browser to read
    // it; after a failure it is removed on the next turn of the event loop.
    QTimer::singleShot(opened ? removeAfterMs : 0, [path] {
        auto& pending = PendingMarginPages();
        const auto it = std::find(pending.begin(), pending.end(), path);
        if (it == pending.end())
            return; // removed at exit already
        pending.erase(it);
        RemoveMarginCenterPage(path);
    });
    return opened;
}
