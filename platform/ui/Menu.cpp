/*
 * Keeps each menu as a record in a handle-keyed table that is never freed. A CMenu is only a
 * wrapper: either attached to a handle, or a temporary owned by the record. Submenus are shared
 * and counted by nParents. Destroying a menu lowers its children's counts and destroys any child
 * that reaches zero. Build and Fill turn a record into a QMenu; before each opening, every item's
 * state is routed up the owner's parent chain. TrackPopupMenu takes a queued answer first, then a
 * hook or exec, and maps the chosen QAction back to a command id. LoadMenu expands level-indented
 * templates registered by resource id.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Wnd.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace {
// flags never keep MF_BYPOSITION. id is 0 for separators and popups. hSub is non-zero only for a
// popup.
struct Item {
    UINT flags;
    UINT id;
    HMENU hSub;
    std::string text;
};
// nParents counts the items holding this menu. pAttached is the wrapper from Create or Attach.
// pTemp is the wrapper FromHandle hands out when none is attached, and it lives as long as the
// record.
struct MenuData {
    bool bPopup = false;
    std::vector<Item> items;
    int nParents = 0;
    CMenu* pAttached = nullptr;
    std::unique_ptr<CMenu> pTemp;
};

// never destroyed: a menu still held at exit (a temporary wrapper of a submenu) would look itself up
// in the table while the table is being torn down
std::unordered_map<HMENU, std::unique_ptr<MenuData>>& Menus()
{
    static auto* m = new std::unordered_map<HMENU, std::unique_ptr<MenuData>>;
    return *m;
}
std::map<UINT, std::vector<MenuTemplateItem>>& Resources()
{
    static std::map<UINT, std::vector<MenuTemplateItem>> r;
    return r;
}
// Filled by PushMenuAnswer and taken first in, first out by TrackPopupMenu, instead of showing a
// menu.
std::deque<UINT> g_menuAnswers;

MenuData* Data(HMENU h)
{
    auto it = Menus().find(h);
    return it == Menus().end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool bPopup)
{
    auto d = std::make_unique<MenuData>();
    d->bPopup = bPopup;
    const HMENU h = TokenRegister(d.get(), TokenKind::Menu);
    Menus()[h] = std::move(d);
    return h;
}

// Both wrappers have their handle cleared so that they never look up an erased record. A submenu
// shared by two menus survives until the second one goes.
void Destroy(HMENU h)
{
    MenuData* d = Data(h);
    if (!d)
        return;
    for (Item& it : d->items)
        if (it.hSub) {
            MenuData* s = Data(it.hSub);
            if (s && --s->nParents <= 0)
                Destroy(it.hSub);
        }
    if (d->pAttached)
        d->pAttached->m_hMenu = 0;
    if (d->pTemp)
        d->pTemp->m_hMenu = 0;
    TokenRelease(h);
    Menus().erase(h);
}

// position of an item by command id (searching sub-menus) or by position
Item* Find(HMENU h, UINT nPos, UINT nFlags, HMENU* pOwner = nullptr, int* pIndex = nullptr)
{
    MenuData* d = Data(h);
    if (!d)
        return nullptr;
    if (nFlags & MF_BYPOSITION) {
        if (nPos >= d->items.size())
            return nullptr;
        if (pOwner)
            *pOwner = h;
        if (pIndex)
            *pIndex = static_cast<int>(nPos);
        return &d->items[nPos];
    }
    for (std::size_t i = 0; i < d->items.size(); ++i) {
        Item& it = d->items[i];
        if (!it.hSub && !(it.flags & MF_SEPARATOR) && it.id == nPos) {
            if (pOwner)
                *pOwner = h;
            if (pIndex)
                *pIndex = static_cast<int>(i);
            return &it;
        }
        if (it.hSub)
            if (Item* r = Find(it.hSub, nPos, nFlags, pOwner, pIndex))
                return r;
    }
    return nullptr;
}

// For a popup, nID carries the submenu's handle. An unknown handle fails before any count changes.
// A known one gains a parent here, so every successful append or insert of a popup adds exactly
// one.
bool MakeItem(UINT nFlags, UINT_PTR nID, LPCTSTR text, Item& out)
{
    out = Item{nFlags & ~MF_BYPOSITION, 0, 0, text ? text : ""};
    if (nFlags & MF_POPUP) {
        MenuData* s = Data(static_cast<HMENU>(nID));
        if (!s)
            return false;
        ++s->nParents;
        out.hSub = static_cast<HMENU>(nID);
    } else if (!(nFlags & MF_SEPARATOR)) {
        out.id = static_cast<UINT>(nID);
    }
    return true;
}

// Tries the owner first, then each parent in turn, until one of them marks the update handled.
void RouteUpdate(CWnd* pOwner, CCmdUI& ui)
{
    for (CWnd* p = pOwner; p && !ui.m_bHandled; p = p->GetParent())
        p->OnUpdateCmdUI(&ui);
}
} // namespace

// Destroys the menu only if this is its attached wrapper and no menu holds it as a submenu. A
// submenu's wrapper leaves it to its parent's Destroy.
CMenu::~CMenu()
{
    MenuData* d = Data(m_hMenu);
    if (d && d->pAttached == this) {
        d->pAttached = nullptr;
        if (d->nParents <= 0)
            Destroy(m_hMenu);
    }
}

// The temporary wrapper is created once and then reused until the menu is destroyed.
CMenu* CMenu::FromHandle(HMENU h)
{
    MenuData* d = Data(h);
    if (!d)
        return nullptr;
    if (d->pAttached)
        return d->pAttached;
    if (!d->pTemp) {
        d->pTemp = std::make_unique<CMenu>();
        d->pTemp->m_hMenu = h;
    }
    return d->pTemp.get();
}

BOOL CMenu::CreateMenu()
{
    if (m_hMenu)
        return FALSE;
    m_hMenu = NewMenu(false);
    Data(m_hMenu)->pAttached = this;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    if (m_hMenu)
        return FALSE;
    m_hMenu = NewMenu(true);
    Data(m_hMenu)->pAttached = this;
    return TRUE;
}

// stack[k] is the open popup at level k. A popup at level k opens stack[k+1]. Later items at level
// k first cut the stack back to k+1 entries, which closes any deeper popups. New submenus get
// their single parent from AppendMenu and no attached wrapper, so the bar's Destroy frees them.
BOOL CMenu::LoadMenu(UINT nIDResource)
{
    auto it = Resources().find(nIDResource);
    if (it == Resources().end() || !CreateMenu())
        return FALSE;
    std::vector<HMENU> stack{m_hMenu};
    for (const MenuTemplateItem& t : it->second) {
        const std::size_t level = static_cast<std::size_t>(std::max(0, t.nLevel));
        if (level + 1 > stack.size())
            continue; // an item deeper than any open popup is ignored
        stack.resize(level + 1);
        CMenu* parent = FromHandle(stack.back());
        if (t.nFlags & MF_POPUP) {
            const HMENU hSub = NewMenu(true);
            parent->AppendMenu(t.nFlags, hSub, t.lpszText);
            stack.push_back(hSub);
        } else {
            parent->AppendMenu(t.nFlags, t.nID, t.lpszText);
        }
    }
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    Destroy(m_hMenu);
    m_hMenu = 0;
    return TRUE;
}

BOOL CMenu::Attach(HMENU h)
{
    MenuData* d = Data(h);
    if (!d || m_hMenu)
        return FALSE;
    m_hMenu = h;
    d->pAttached = this;
    return TRUE;
}

// The record stays alive after this; whoever keeps the returned handle must destroy it.
HMENU CMenu::Detach()
{
    const HMENU h = m_hMenu;
    if (MenuData* d = Data(h); d && d->pAttached == this)
        d->pAttached = nullptr;
    m_hMenu = 0;
    return h;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nID, LPCTSTR text)
{
    MenuData* d = Data(m_hMenu);
    Item it;
    if (!d || !MakeItem(nFlags, nID, text, it))
        return FALSE;
    d->items.push_back(std::move(it));
    return TRUE;
}

// Inserting by command puts the new item before the matching item, inside whichever submenu holds
// it; when no item matches, it goes at the end of this menu. A position past the end also appends.
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nID, LPCTSTR text)
{
    HMENU hOwner = m_hMenu;
    int index = -1;
    MenuData* d = Data(m_hMenu);
    if (!d)
        return FALSE;
    if (nFlags & MF_BYPOSITION) {
        index = nPosition >= d->items.size() ? static_cast<int>(d->items.size()) : static_cast<int>(nPosition);
    } else if (!Find(m_hMenu, nPosition, 0, &hOwner, &index)) {
        index = static_cast<int>(d->items.size());
    }
    Item it;
    if (!MakeItem(nFlags, nID, text, it))
        return FALSE;
    // hOwner is either this menu or the holder reported by Find, so its record exists.
    MenuData* od = Data(hOwner);
    od->items.insert(od->items.begin() + index, std::move(it));
    return TRUE;
}

namespace {
// takes an item out of the menu it is in; the submenu it held is one parent less, and destroyed with
// destroy once no menu holds it
bool TakeOutItem(HMENU hMenu, UINT nPosition, UINT nFlags, bool destroy)
{
    HMENU hOwner = 0;
    int index = -1;
    if (!Find(hMenu, nPosition, nFlags, &hOwner, &index))
        return false;
    MenuData* d = Data(hOwner);
    const HMENU hSub = d->items[static_cast<std::size_t>(index)].hSub;
    d->items.erase(d->items.begin() + index);
    if (hSub)
        if (MenuData* s = Data(hSub); s && --s->nParents <= 0 && destroy)
            Destroy(hSub);
    return true;
}
} // namespace

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) { return TakeOutItem(m_hMenu, nPosition, nFlags, false); }

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) { return TakeOutItem(m_hMenu, nPosition, nFlags, true); }

// nCheck serves as both the lookup flag (MF_BYPOSITION) and the new check state. The previous
// MF_CHECKED bit is returned, or -1 when no item matches.
UINT CMenu::CheckMenuItem(UINT nID, UINT nCheck)
{
    Item* p = Find(m_hMenu, nID, nCheck);
    if (!p)
        return static_cast<UINT>(-1);
    const UINT old = p->flags & MF_CHECKED;
    p->flags = (p->flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return old;
}

// For a popup, the result is the low byte of its flags, plus MF_POPUP, plus the submenu's item
// count shifted left by 8. A three-item submenu sets 0x300.
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    const Item* p = Find(m_hMenu, nID, nFlags);
    if (!p)
        return static_cast<UINT>(-1);
    if (p->hSub) {
        const MenuData* s = Data(p->hSub);
        return (p->flags & 0xFF) | MF_POPUP | (s ? static_cast<UINT>(s->items.size()) << 8 : 0);
    }
    return p->flags;
}

int CMenu::GetMenuItemCount() const
{
    const MenuData* d = Data(m_hMenu);
    return d ? static_cast<int>(d->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    const MenuData* d = Data(m_hMenu);
    if (!d || nPos < 0 || nPos >= static_cast<int>(d->items.size()))
        return static_cast<UINT>(-1);
    const Item& it = d->items[static_cast<std::size_t>(nPos)];
    return it.hSub ? static_cast<UINT>(-1) : it.id;
}

// When no item matches, the string is emptied and 0 is returned.
int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    const Item* p = Find(m_hMenu, nIDItem, nFlags);
    rString = p ? CString(p->text) : CString();
    return rString.GetLength();
}

CString CMenu::GetMenuString(UINT nIDItem, UINT nFlags) const
{
    CString s;
    GetMenuString(nIDItem, s, nFlags);
    return s;
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    const MenuData* d = Data(m_hMenu);
    if (!d || nPos < 0 || nPos >= static_cast<int>(d->items.size()))
        return nullptr;
    return FromHandle(d->items[static_cast<std::size_t>(nPos)].hSub);
}

// Only this menu's own command items are updated; submenus get their turn when Fill builds them.
// Items that no handler marks as handled keep their flags, and a negative m_nCheck leaves the
// check mark alone.
void CMenu::UpdateMenuState(HMENU hMenu, CWnd* pOwner)
{
    MenuData* d = Data(hMenu);
    if (!d || !pOwner)
        return;
    for (std::size_t i = 0; i < d->items.size(); ++i) {
        Item& it = d->items[i];
        if (it.hSub || (it.flags & MF_SEPARATOR) || it.id == 0)
            continue;
        CCmdUI ui;
        ui.m_nID = it.id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pMenu = FromHandle(hMenu);
        RouteUpdate(pOwner, ui);
        if (!ui.m_bHandled)
            continue;
        it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (ui.m_bEnabled ? 0 : MF_GRAYED);
        if (ui.m_nCheck >= 0)
            it.flags = (it.flags & ~MF_CHECKED) | (ui.m_nCheck ? MF_CHECKED : 0);
        if (ui.m_bTextSet)
            it.text = ui.m_strText.str();
    }
}

namespace {
QMenu* Build(HMENU hMenu, HWND hOwner, QWidget* pParent, bool bPost);

// the owner's command route gives every item its state, the submenus' items too, each time a menu
// opens; bPost: a chosen item goes to the owner as WM_COMMAND (a tracked menu returns it instead)
void Fill(QMenu* m, HMENU hMenu, HWND hOwner, bool bPost)
{
    // The actions are rebuilt each time, so the QMenu always mirrors the record after the update
    // route has run.
    m->clear();
    CMenu::UpdateMenuState(hMenu, CWnd::FromHandle(hOwner));
    MenuData* d = Data(hMenu);
    if (!d)
        return;
    for (const Item& it : d->items) {
        if (it.flags & MF_SEPARATOR) {
            m->addSeparator();
        } else if (it.hSub) {
            m->addMenu(Build(it.hSub, hOwner, m, bPost))->setText(QString::fromUtf8(it.text.c_str()));
        } else {
            QAction* a = m->addAction(QString::fromUtf8(it.text.c_str()));
            a->setCheckable((it.flags & MF_CHECKED) != 0);
            a->setChecked((it.flags & MF_CHECKED) != 0);
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            const UINT id = it.id;
            // The menu is the context object, so the connection ends when the menu is deleted. The
            // command is posted, not sent, so it runs after the menu closes.
            if (bPost)
                QObject::connect(a, &QAction::triggered, m, [hOwner, id] { PostMessage(hOwner, WM_COMMAND, id, 0); });
        }
    }
}

QMenu* Build(HMENU hMenu, HWND hOwner, QWidget* pParent, bool bPost)
{
    auto* m = new QMenu(pParent);
    Fill(m, hMenu, hOwner, bPost);
    // filled anew when opened, so states and later changes show
    QObject::connect(m, &QMenu::aboutToShow, m, [m, hMenu, hOwner, bPost] { Fill(m, hMenu, hOwner, bPost); });
    return m;
}

// When set, this replaces exec: it is given the built menu and returns the chosen action, or null.
std::function<QAction*(QMenu*)> g_trackHook;
} // namespace

QMenu* CMenu::BuildQMenu(HMENU hMenu, CWnd* pOwner, QWidget* pParent)
{
    return Build(hMenu, pOwner ? pOwner->GetSafeHwnd() : 0, pParent, true);
}

// Separators are skipped on the bar. Submenus post their commands through BuildQMenu, and plain
// bar items post theirs directly.
void CMenu::FillMenuBar(QMenuBar* pBar, HMENU hMenu, CWnd* pOwner)
{
    pBar->clear();
    MenuData* d = Data(hMenu);
    if (!d)
        return;
    const HWND hOwner = pOwner ? pOwner->GetSafeHwnd() : 0;
    for (const Item& it : d->items) {
        if (it.hSub) {
            QMenu* m = BuildQMenu(it.hSub, pOwner, pBar);
            m->setTitle(QString::fromUtf8(it.text.c_str()));
            pBar->addMenu(m);
        } else if (!(it.flags & MF_SEPARATOR)) {
            QAction* a = pBar->addAction(QString::fromUtf8(it.text.c_str()));
            const UINT id = it.id;
            QObject::connect(a, &QAction::triggered, pBar, [hOwner, id] { PostMessage(hOwner, WM_COMMAND, id, 0); });
        }
    }
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    if (!Data(m_hMenu))
        return FALSE;
    UpdateMenuState(m_hMenu, pWnd);
    UINT chosen = 0;
    // A queued answer is checked against the states the update route has just set; a disabled or
    // unknown id counts as no choice.
    if (!g_menuAnswers.empty()) {
        chosen = g_menuAnswers.front();
        g_menuAnswers.pop_front();
        const UINT state = GetMenuState(chosen, MF_BYCOMMAND);
        if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)))
            chosen = 0; // not an item that can be chosen
    } else if (g_trackHook || QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // the window's command route gives the items (and the submenus' when they open) their
        // states; the choice is handled below, not posted by the items
        QMenu* m = Build(m_hMenu, pWnd ? pWnd->GetSafeHwnd() : 0, pWnd ? pWnd->GetWidget() : nullptr, false);
        QAction* a = g_trackHook ? g_trackHook(m) : m->exec(QPoint(x, y));
        if (a) {
            // find the id by walking the model in the menu's order
            std::function<bool(HMENU, QMenu*)> walk = [&](HMENU h, QMenu* qm) -> bool {
                MenuData* d = Data(h);
                const auto acts = qm->actions();
                for (std::size_t i = 0; d && i < d->items.size() && i < static_cast<std::size_t>(acts.size()); ++i) {
                    QAction* qa = acts[static_cast<int>(i)];
                    if (d->items[i].hSub && qa->menu() && walk(d->items[i].hSub, qa->menu()))
                        return true;
                    if (qa == a) {
                        chosen = d->items[i].id;
                        return true;
                    }
                }
                return false;
            };
            walk(m_hMenu, m);
        }
        // Deleting the menu also deletes the submenus built with it as their parent.
        delete m;
    }
    // With TPM_RETURNCMD, the id is returned and nothing is posted; otherwise the window receives
    // WM_COMMAND.
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen && pWnd)
        pWnd->PostMessage(WM_COMMAND, chosen, 0);
    return chosen != 0;
}

// A later registration under the same id replaces the earlier one; menus already loaded keep their
// items.
void RegisterMenuResource(UINT nIDResource, std::vector<MenuTemplateItem> items)
{
    Resources()[nIDResource] = std::move(items);
}

void PushMenuAnswer(UINT nID) { g_menuAnswers.push_back(nID); }

// Passing an empty function removes the hook, and exec is used again.
void SetMenuTrackHook(std::function<QAction*(QMenu*)> hook) { g_trackHook = std::move(hook); }
