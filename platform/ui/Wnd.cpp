/*
 * Binds a CWnd to a QWidget and turns the widget's Qt events into Windows-style messages that
 * WindowProc hands to its On* handlers. Attach registers the window in a widget map and a handle
 * table and installs a CWndHook filter; ReleaseWidget and HookWidgetGone undo both. After that,
 * FromHandle of the old handle is null, which is the check callers make after running handlers.
 * Drawn windows keep an invalid region and paint it through WM_PAINT, either into a back image
 * copied to the screen or, in straight mode, into a view of the window's part of the screen's
 * backing image. Capture, timers, cursors and the dialog-item helpers are kept here too.
 */
#include "platform/ui/Wnd.h"

#include "platform/ui/DC.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/WndHook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Holds one entry per attached widget, added in Attach and removed in ReleaseWidget or
// HookWidgetGone; FromWidget looks widgets up in it.
QHash<const QWidget*, CWnd*>& WidgetMap()
{
    static QHash<const QWidget*, CWnd*> map;
    return map;
}
// The capturing window's handle, or 0 for none. It is kept as a handle so that a window destroyed
// while holding capture reads back as null through FromHandle.
HWND g_hCapture = 0;

// The middle button is reported in the flags, though DispatchQtEvent passes no middle-button press
// or release on.
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    UINT f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}
// x goes in the low word and y in the high word as 16-bit values. ParamPoint reads them back
// signed, so x = -5 packs as 0xFFFB and returns as -5, while values beyond ±32767 wrap.
LPARAM PointParam(int x, int y) { return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))); }
CPoint ParamPoint(LPARAM l)
{
    return CPoint(static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(l))),
                  static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(l))));
}

// whether a device pixel ratio puts every logical pixel on whole device pixels
bool WholeRatio(qreal r) { return r >= 1 && r == std::floor(r); }

// a region of device pixels as the logical pixels it touches
QRegion LogicalOf(const QRegion& rgn, qreal ratio)
{
    // At ratio 1, device and logical pixels coincide.
    if (ratio == 1)
        return rgn;
    QRegion out;
    // Each rectangle grows to whole logical pixels: device columns 3 to 4 at ratio 2 give
    // floor(3/2) = 1 to ceil(5/2) - 1 = 2, the logical columns they touch.
    for (const QRect& r : rgn)
        out +=
            QRect(QPoint(static_cast<int>(std::floor(r.left() / ratio)), static_cast<int>(std::floor(r.top() / ratio))),
                  QPoint(static_cast<int>(std::ceil((r.right() + 1) / ratio)) - 1,
                         static_cast<int>(std::ceil((r.bottom() + 1) / ratio)) - 1));
    return out;
}

// a logical rectangle in the device pixels of an image at this ratio
QRect DeviceOf(const QRect& r, qreal ratio)
{
    // The ratio is cut to an int, so the result holds only for whole ratios; the ratios callers
    // pass here have gone through WholeRatio.
    const int k = static_cast<int>(ratio);
    return QRect(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// The 32-bit image a painter writes into and the whole-pixel offset it writes at (device pixels),
// where it paints there plainly (raster, without clip, opacity or blending, scaled by the image's
// whole device pixel ratio alone); null otherwise.
QImage* PlainDeviceImage(QPainter& p, QPoint& offset)
{
    // Each test rules out a painter that would do more than write the pixels: another engine, a
    // clip, an opacity or a blending mode.
    QPaintEngine* pEngine = p.paintEngine();
    if (!pEngine || pEngine->type() != QPaintEngine::Raster || p.hasClipping() || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    QPaintDevice* pDevice = pEngine->paintDevice();
    if (!pDevice || pDevice->devType() != QInternal::Image)
        return nullptr;
    auto* dst = static_cast<QImage*>(pDevice);
    const qreal ratio = dst->devicePixelRatio();
    // Only RGB32 or premultiplied ARGB32 data that no other QImage shares, at a whole device pixel
    // ratio.
    if ((dst->format() != QImage::Format_RGB32 && dst->format() != QImage::Format_ARGB32_Premultiplied) ||
        !WholeRatio(ratio) || !dst->isDetached())
        return nullptr;
    const QTransform& t = p.deviceTransform();
    // The device transform may only translate and scale by exactly the image's ratio, so the world
    // itself neither scales nor turns.
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio)
        return nullptr;
    // A fractional offset would put the window between device pixels, so it is refused.
    const int dx = static_cast<int>(t.dx()), dy = static_cast<int>(t.dy());
    if (dx != t.dx() || dy != t.dy())
        return nullptr;
    offset = QPoint(dx, dy);
    return dst;
}

// the part of a 32-bit image a window covers (device pixels), as an image of the window's own at the
// same device pixel ratio (no copy)
QImage WindowPart(QImage& dst, const QRect& at)
{
    // The view shares dst's buffer and stride from the window's top-left, so writes land in dst
    // and the view is valid only while that buffer lives. Callers check that dst is RGB32.
    QImage view(dst.bits() + at.top() * dst.bytesPerLine() + static_cast<qsizetype>(at.left()) * 4, at.width(),
                at.height(), dst.bytesPerLine(), QImage::Format_RGB32);
    // 3780 dots per metre is 96 dpi, the resolution GetBackImage also gives its images.
    view.setDotsPerMeterX(3780); // as a window's own image
    view.setDotsPerMeterY(3780);
    view.setDevicePixelRatio(dst.devicePixelRatio());
    return view;
}

// Copies the parts of a window image that a paint event asks for into the painter's device, row by
// row, when the device is a 32-bit image the painter reaches plainly: the pixels drawImage would
// write there. Anything else is left to drawImage.
bool CopyRowsToDevice(QPainter& p, const QRegion& rgn, const QImage& src)
{
    QPoint d;
    QImage* dst = PlainDeviceImage(p, d);
    const qreal ratio = src.devicePixelRatio();
    // Rows are copied byte for byte, so the source must be RGB32 at the device's ratio. RGB32
    // keeps 0xFF in the alpha byte, which also reads as opaque in a premultiplied device.
    if (!dst || src.format() != QImage::Format_RGB32 || ratio != dst->devicePixelRatio())
        return false;
    const int dx = d.x(), dy = d.y();
    QRegion target;
    for (const QRect& r : rgn)
        target += DeviceOf(r, ratio) & src.rect();
    // The region is shifted to where the window sits in the device and kept within it; the system
    // clip, also in device pixels, cuts it further.
    target = target.translated(dx, dy) & dst->rect();
    if (const QRegion sys = p.paintEngine()->systemClip(); !sys.isEmpty())
        target &= sys;
    const qsizetype srcStride = src.bytesPerLine(), dstStride = dst->bytesPerLine();
    const uchar* srcBits = src.constBits();
    uchar* dstBits = dst->bits();
    for (const QRect& r : target) {
        const std::size_t n = static_cast<std::size_t>(r.width()) * 4;
        // A device pixel maps back to the source by the offset: with offset (10, 20), device pixel
        // (12, 25) reads source pixel (2, 5).
        const uchar* from = srcBits + (r.top() - dy) * srcStride + static_cast<qsizetype>(r.left() - dx) * 4;
        uchar* to = dstBits + r.top() * dstStride + static_cast<qsizetype>(r.left()) * 4;
        for (int y = 0; y < r.height(); ++y, from += srcStride, to += dstStride)
            std::memcpy(to, from, n);
    }
    return true;
}
} // namespace

// The hook's parent is the watched widget, so Qt deleting that widget deletes the hook, and this
// destructor tells a CWnd still bound to it to forget the widget.
CWndHook::~CWndHook()
{
    if (m_pWnd)
        m_pWnd->HookWidgetGone();
}

bool CWndHook::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // m_pWnd is cleared when the window lets go of the widget. A true result stops Qt's own
    // handling of the event.
    if (!m_pWnd || pWatched != parent())
        return false;
    return m_pWnd->DispatchQtEvent(static_cast<QWidget*>(pWatched), pEvent);
}

IMPLEMENT_DYNAMIC(CWnd, CObject)

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // Children lose their parent pointer before the widget goes, so their widgets dying with it do
    // not reach back into this object's child list.
    if (m_pWidget) {
        // destroyed without DestroyWindow: no handlers run from a destructor
        for (CWnd* c : std::vector<CWnd*>(m_children))
            c->m_pParent = nullptr;
        ReleaseWidget(true);
    }
    if (m_pParent)
        m_pParent->RemoveChild(this);
    // The child list is dropped the same way when no widget was attached.
    for (CWnd* c : m_children)
        c->m_pParent = nullptr;
}

// A released handle resolves to null. Code that ran handlers uses this to learn whether its window
// was destroyed meanwhile.
CWnd* CWnd::FromHandle(HWND hWnd) { return dynamic_cast<CWnd*>(CMsgTarget::FromHandle(hWnd)); }

BOOL CWnd::PreDispatch(MSG* pMsg) { return WalkPreTranslateTree(this, pMsg); }

CWnd* CWnd::FromWidget(const QWidget* pWidget)
{
    // The walk goes up through the parents, so a plain Qt widget inside a window maps to the
    // nearest window above it.
    for (const QWidget* w = pWidget; w; w = w->parentWidget()) {
        auto it = WidgetMap().find(w);
        if (it != WidgetMap().end())
            return it.value();
    }
    return nullptr;
}

QWidget* CWnd::CreateWidget(QWidget* pParentWidget, DWORD dwStyle)
{
    auto* w = new QWidget(pParentWidget);
    // Qt does not clear the widget before each paint event, because the paint code here writes the
    // pixels itself. Tracking delivers moves without a button held, as WM_MOUSEMOVE expects;
    // strong focus lets the widget take keys.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    w->setMouseTracking(true);
    w->setFocusPolicy(Qt::StrongFocus);
    return w;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID)
{
    // A window that is already attached is not created twice.
    if (m_pWidget)
        return FALSE;
    // A child is placed in its parent's client widget and cannot be made without one. A window
    // without WS_CHILD gets no Qt parent and keeps pParentWnd only as its owner.
    QWidget* pParentWidget = pParentWnd && (dwStyle & WS_CHILD) ? pParentWnd->GetClientWidget() : nullptr;
    if ((dwStyle & WS_CHILD) && !pParentWidget)
        return FALSE;
    QWidget* w = CreateWidget(pParentWidget, dwStyle);
    if (!w)
        return FALSE;
    m_dwStyle = dwStyle;
    Attach(w, (dwStyle & WS_CHILD) ? pParentWnd : nullptr, nID, true);
    if (!(dwStyle & WS_CHILD))
        m_pOwner = pParentWnd;
    if (lpszWindowName)
        SetWindowText(lpszWindowName);
    const CRect rc(rect);
    // A null rectangle leaves the size and place that Qt gives.
    if (!rc.IsRectNull())
        w->setGeometry(rc.left, rc.top, std::max(0, rc.Width()), std::max(0, rc.Height()));
    if (dwStyle & WS_DISABLED)
        w->setEnabled(false);
    CREATESTRUCT cs{
        pParentWnd ? pParentWnd->m_hWnd : 0, nID, rc.Height(), rc.Width(), rc.top, rc.left, dwStyle, lpszWindowName};
    // OnCreate returning -1 undoes the creation and fails it. The window is shown only after
    // WM_CREATE.
    if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    if (m_pWidget && (dwStyle & WS_VISIBLE))
        ShowWindow((dwStyle & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    // A handler may have destroyed the window during creation, and that fails Create too.
    return m_pWidget != nullptr;
}

BOOL CWnd::Attach(QWidget* pWidget, CWnd* pParent, UINT nID, bool bOwnWidget)
{
    // Refuses a second widget or a null one.
    if (m_pWidget || !pWidget)
        return FALSE;
    m_pWidget = pWidget;
    // Decides whether ReleaseWidget deletes the widget (when owned) or leaves it alone.
    m_bOwnWidget = bOwnWidget;
    m_nID = nID;
    InstallPromptWindow(); // a program with windows asks through the desktop
    // The handle is a token for this object, released again in ReleaseWidget or HookWidgetGone.
    m_hWnd = TokenRegister(static_cast<CMsgTarget*>(this), TokenKind::Window);
    WidgetMap().insert(pWidget, this);
    m_pHook = new CWndHook(this, pWidget);
    pWidget->installEventFilter(m_pHook);
    if (pParent) {
        m_pParent = pParent;
        pParent->AddChild(this);
    }
    return TRUE;
}

QWidget* CWnd::Detach()
{
    // The widget stays alive and goes back to the caller, with the hook removed, the handle
    // released and the child-list entry gone.
    QWidget* w = m_pWidget;
    if (w)
        ReleaseWidget(false);
    return w;
}

void CWnd::AddChild(CWnd* p) { m_children.push_back(p); }
void CWnd::RemoveChild(CWnd* p) { std::erase(m_children, p); }

// Timers stop first, then capture and the handle are released before the widget goes. Once the
// hook is cleared and removed, no event of the widget reaches this window, even while Qt deletes
// it.
void CWnd::ReleaseWidget(bool bDelete)
{
    // Deleting each timer stops it, and the cleared map then holds no stale pointers.
    for (auto& [id, t] : m_timers)
        delete t;
    m_timers.clear();
    if (g_hCapture == m_hWnd) {
        g_hCapture = 0;
        if (m_pWidget)
            m_pWidget->releaseMouse();
    }
    if (m_hWnd)
        TokenRelease(m_hWnd);
    m_hWnd = 0;
    QWidget* w = m_pWidget;
    m_pWidget = nullptr;
    if (w) {
        WidgetMap().remove(w);
        if (m_pHook) {
            // Cleared first, so the hook's destructor does not call HookWidgetGone. That
            // destructor runs here or when the widget dies.
            m_pHook->m_pWnd = nullptr;
            w->removeEventFilter(m_pHook);
            // A widget that lives on would otherwise keep the hook as its child, so the hook is
            // deleted here. A deleted widget takes the hook with it.
            if (!bDelete)
                delete m_pHook;
        }
    }
    m_pHook = nullptr;
    if (m_pParent) {
        m_pParent->RemoveChild(this);
        m_pParent = nullptr;
    }
    // GetBackImage makes a new back image when one is needed.
    m_pBack.reset();
    // Only an owned widget is deleted. Hiding it first takes it off the screen even while deletion
    // waits for the event loop.
    if (w && bDelete && m_bOwnWidget) {
        w->hide();
        // a widget may be inside its own event handler: let the loop delete it then
        if (g_nWndDispatchDepth > 0)
            w->deleteLater();
        else
            delete w;
    }
}

// Unlike ReleaseWidget, nothing is deleted, released or unhooked on the widget: Qt has destroyed
// it, and the hook with it.
void CWnd::HookWidgetGone()
{
    // Qt deleted the widget (its parent went away): forget it, no handlers
    m_pHook = nullptr;
    if (m_pWidget)
        WidgetMap().remove(m_pWidget);
    m_pWidget = nullptr;
    for (auto& [id, t] : m_timers)
        (void)t; // timers were children of the widget's hook and are gone with it
    m_timers.clear();
    if (m_hWnd)
        TokenRelease(m_hWnd);
    // m_hWnd is still set here, so the comparison finds a capture this window held.
    if (g_hCapture == m_hWnd)
        g_hCapture = 0;
    m_hWnd = 0;
    if (m_pParent) {
        m_pParent->RemoveChild(this);
        m_pParent = nullptr;
    }
}

// m_bDestroying keeps a handler that calls DestroyWindow again from running it twice. WM_DESTROY
// runs while the widget and children still exist. Children are destroyed from a copy of the list,
// since each removes itself from it. PostNcDestroy comes last, and no member is touched after it.
BOOL CWnd::DestroyWindow()
{
    if (!m_pWidget || m_bDestroying)
        return FALSE;
    m_bDestroying = true;
    WindowProc(WM_DESTROY, 0, 0);
    for (CWnd* c : std::vector<CWnd*>(m_children))
        c->DestroyWindow();
    ReleaseWidget(true);
    m_bDestroying = false;
    PostNcDestroy();
    return TRUE;
}

// Unpacks each message's parameters for its handler. Any other message goes to DefWindowProc,
// which returns 0.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    case WM_SIZE:
        // Width is in the low word and height in the high word, read unsigned. WM_MOVE instead
        // reads its point signed, so a position left of or above the parent survives.
        OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
               HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    case WM_MOVE:
        OnMove(ParamPoint(lParam).x, ParamPoint(lParam).y);
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), ParamPoint(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), ParamPoint(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(static_cast<UINT>(wParam), ParamPoint(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(static_cast<UINT>(wParam), ParamPoint(lParam));
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(static_cast<UINT>(wParam), ParamPoint(lParam));
        return 0;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(static_cast<UINT>(wParam), ParamPoint(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), ParamPoint(lParam));
        return 0;
    case WM_MOUSEWHEEL:
        // wParam holds the key flags in the low word and the signed wheel delta in the high word;
        // lParam is a screen point.
        return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), ParamPoint(lParam));
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                  HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        OnKeyUp(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
               HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(static_cast<HWND>(wParam)));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(static_cast<HWND>(wParam)));
        return 0;
    case WM_CAPTURECHANGED:
        // lParam carries the handle of the window taking capture, or 0 when capture is released.
        OnCaptureChanged(FromHandle(static_cast<HWND>(lParam)));
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    // WM_NOTIFY's result comes back through the pointer that OnNotify fills.
    case WM_NOTIFY: {
        LRESULT result = 0;
        OnNotify(wParam, lParam, &result);
        return result;
    }
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        return 0;
    case WM_SETTEXT:
        SetWindowText(reinterpret_cast<const char*>(lParam));
        return TRUE;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }

BOOL CWnd::PreTranslateMessage(MSG* pMsg) { return FALSE; }

// Closing destroys the window by default. DispatchQtEvent ignores Qt's own close, so only this
// handler decides.
void CWnd::OnClose() { DestroyWindow(); }

// TRUE tells the caller the background is erased; with no DC nothing is drawn, but it still
// returns TRUE.
BOOL CWnd::OnEraseBkgnd(CDC* pDC)
{
    if (pDC) {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, m_clrBackground);
    }
    return TRUE;
}

void CWnd::OnPaint()
{
    CPaintDC dc(this); // validates
}

// Message 0 is never sent and gives 0.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == 0 ? 0 : ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::GetParent() const { return m_pParent; }

// Returns the old parent, or null when there is no widget. Qt hides a widget when its parent
// changes, so a widget that was visible is shown again. Dropping Qt::Window makes it a child
// inside the new parent's client widget; a null parent leaves it a top-level window.
CWnd* CWnd::SetParent(CWnd* pNewParent)
{
    CWnd* pOld = m_pParent;
    if (!m_pWidget)
        return nullptr;
    if (m_pParent)
        m_pParent->RemoveChild(this);
    m_pParent = pNewParent;
    const bool bVisible = m_pWidget->isVisible();
    if (pNewParent) {
        pNewParent->AddChild(this);
        m_pWidget->setParent(pNewParent->GetClientWidget(), m_pWidget->windowFlags() & ~Qt::Window);
    } else {
        m_pWidget->setParent(nullptr);
    }
    if (bVisible)
        m_pWidget->show();
    return pOld;
}

// Only direct children are searched, and the first one with the ID wins.
CWnd* CWnd::GetDlgItem(int nID) const
{
    for (CWnd* c : m_children)
        if (static_cast<int>(c->m_nID) == nID)
            return c;
    return nullptr;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!m_pWidget)
        return FALSE;
    const BOOL bWas = m_pWidget->isVisible();
    // Maximize and minimize apply to top-level windows only. A child is just shown, and a minimize
    // command leaves it as it is.
    const bool bTop = m_pWidget->isWindow();
    switch (nCmdShow) {
    case SW_HIDE:
        m_pWidget->hide();
        break;
    case SW_SHOWMAXIMIZED:
        if (bTop)
            m_pWidget->showMaximized();
        else
            m_pWidget->show();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        if (bTop)
            m_pWidget->showMinimized();
        break;
    case SW_RESTORE:
        // a minimized window comes back as it was before (maximized stays so); otherwise normal size
        if (bTop && m_pWidget->isMinimized()) {
            m_pWidget->setWindowState(m_pWidget->windowState() & ~Qt::WindowMinimized);
            m_pWidget->show();
            break;
        }
        [[fallthrough]];
    case SW_SHOWNORMAL:
        if (bTop)
            m_pWidget->showNormal();
        else
            m_pWidget->show();
        break;
    default:
        m_pWidget->show();
        break;
    }
    // The result is whether the window was visible before the call.
    return bWas;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible(); }
BOOL CWnd::IsIconic() const { return m_pWidget && m_pWidget->isWindow() && m_pWidget->isMinimized(); }
BOOL CWnd::IsZoomed() const { return m_pWidget && m_pWidget->isWindow() && m_pWidget->isMaximized(); }

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!m_pWidget)
        return FALSE;
    // Returns nonzero when the window was disabled before the call.
    const BOOL bWasDisabled = !m_pWidget->isEnabled();
    m_pWidget->setEnabled(bEnable != FALSE);
    return bWasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pWidget && m_pWidget->isEnabled(); }

BOOL CWnd::SetForegroundWindow()
{
    if (!m_pWidget)
        return FALSE;
    // Raising and activating act on the top-level window that holds this one.
    m_pWidget->window()->raise();
    m_pWidget->window()->activateWindow();
    return TRUE;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    if (!m_pWidget)
        return;
    // a window no one has placed yet that is only given a new size keeps the place Qt gives it when it
    // shows (a dialog centred on its owner), not the screen's corner
    if (m_pWidget->isWindow() && !m_pWidget->testAttribute(Qt::WA_Moved) && m_pWidget->pos() == QPoint(x, y)) {
        m_pWidget->resize(std::max(0, nWidth), std::max(0, nHeight));
        return;
    }
    m_pWidget->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    const CRect rc(lpRect);
    MoveWindow(rc.left, rc.top, rc.Width(), rc.Height(), bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    // Only the no-size, no-move, show and hide flags are read.
    constexpr UINT kNoSize = 0x0001, kNoMove = 0x0002, kShow = 0x0040, kHide = 0x0080;
    if (!m_pWidget)
        return FALSE;
    QRect g = m_pWidget->geometry();
    if (!(nFlags & kNoMove))
        g.moveTo(x, y);
    if (!(nFlags & kNoSize))
        g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
    // Without a move only the size is set: with cx 200 and cy 100 the window keeps the place Qt or
    // an earlier call gave it.
    if (nFlags & kNoMove)
        m_pWidget->resize(g.size()); // the place stays Qt's (or the one set before)
    else
        m_pWidget->setGeometry(g);
    if (nFlags & kShow)
        m_pWidget->show();
    if (nFlags & kHide)
        m_pWidget->hide();
    return TRUE;
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    if (!m_pWidget) {
        *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    // The client rectangle starts at 0,0 with the client widget's size, or the widget's own size
    // where there is no client widget.
    const QWidget* w = GetClientWidget() ? GetClientWidget() : m_pWidget;
    *lpRect = RECT{0, 0, w->width(), w->height()};
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    if (!m_pWidget) {
        *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    // A top-level window reports its frame in screen coordinates; a child reports its own
    // rectangle mapped to the screen.
    const QPoint p =
        m_pWidget->isWindow() ? m_pWidget->frameGeometry().topLeft() : m_pWidget->mapToGlobal(QPoint(0, 0));
    const QSize s = m_pWidget->isWindow() ? m_pWidget->frameGeometry().size() : m_pWidget->size();
    *lpRect = RECT{p.x(), p.y(), p.x() + s.width(), p.y() + s.height()};
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    if (!lpPoint || !m_pWidget)
        return;
    // Mapped through the client widget, since client coordinates count from its origin.
    const QPoint p = GetClientWidget()->mapToGlobal(QPoint(lpPoint->x, lpPoint->y));
    *lpPoint = POINT{p.x(), p.y()};
}

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    POINT tl{lpRect->left, lpRect->top}, br{lpRect->right, lpRect->bottom};
    ClientToScreen(&tl);
    ClientToScreen(&br);
    *lpRect = RECT{tl.x, tl.y, br.x, br.y};
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    if (!lpPoint || !m_pWidget)
        return;
    const QPoint p = GetClientWidget()->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y));
    *lpPoint = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    POINT tl{lpRect->left, lpRect->top}, br{lpRect->right, lpRect->bottom};
    ScreenToClient(&tl);
    ScreenToClient(&br);
    *lpRect = RECT{tl.x, tl.y, br.x, br.y};
}

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    if (!m_pWidget)
        return;
    // A native control paints itself through Qt, so it is simply updated whole.
    if (IsNativeControl()) {
        m_pWidget->update();
        return;
    }
    // A null rectangle stands for the whole widget. The region gathered in m_pInvalid is what the
    // next WM_PAINT paints.
    const QRect r = lpRect
                        ? QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top)
                        : m_pWidget->rect();
    if (!m_pInvalid)
        m_pInvalid = std::make_unique<QRegion>();
    *m_pInvalid += r;
    m_pWidget->update(r);
}

// Adds the rectangles to the invalid region and paints it at once where PaintInvalidNow can,
// returning TRUE. Otherwise it asks Qt for a paint and returns FALSE. With no rectangles, Qt is
// asked for the whole pending region; with nothing pending, nothing is asked.
BOOL CWnd::RedrawRects(const CRect* pRects, int nCount)
{
    if (!m_pWidget)
        return FALSE;
    if (IsNativeControl()) {
        m_pWidget->update();
        return FALSE;
    }
    QRegion rgn;
    for (int i = 0; pRects && i < nCount; ++i) {
        const CRect& r = pRects[i];
        rgn += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    if (!m_pInvalid)
        m_pInvalid = std::make_unique<QRegion>();
    *m_pInvalid += rgn;
    if (m_pInvalid->isEmpty())
        return FALSE;
    if (PaintInvalidNow())
        return TRUE;
    m_pWidget->update(rgn.isEmpty() ? *m_pInvalid : rgn);
    return FALSE;
}

// Tests whether the screen shows this widget's own pixels over the region's bounding rectangle. No
// visible child of the widget may overlap it. At each level up, it must lie wholly inside the
// parent, and no visible sibling later in the parent's child list, and so stacked above, may
// overlap it.
bool CWnd::ShowsAlone(const QRegion& rgn) const
{
    QRect at = rgn.boundingRect();
    // a child of its own is painted over it
    for (QObject* o : m_pWidget->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isVisible() && w->geometry().intersects(at))
            return false;
    // up to the top-level window: inside each parent, under no sibling stacked above
    const QWidget* w = m_pWidget;
    while (!w->isWindow()) {
        const QWidget* parent = w->parentWidget();
        if (!parent)
            return false;
        // Moves into the parent's coordinates: a box at (5, 5) in a widget placed at (100, 40)
        // becomes (105, 45).
        at.translate(w->pos());
        if (!parent->rect().contains(at))
            return false;
        bool above = false;
        for (QObject* o : parent->children()) {
            if (o == w) {
                above = true;
                continue;
            }
            auto* s = qobject_cast<QWidget*>(o);
            if (above && s && !s->isWindow() && s->isVisible() && s->geometry().intersects(at))
                return false;
        }
        w = parent;
    }
    return true;
}

bool CWnd::PaintInvalidNow()
{
    // Runs only in straight mode, outside any paint of this window, with something invalid, on a
    // visible window whose top-level window is exposed and has a backing store.
    if (!StraightMode() || !m_pWidget || m_pPainting || m_pStraight || !m_pInvalid || m_pInvalid->isEmpty() ||
        !m_pWidget->isVisible())
        return false;
    QWidget* top = m_pWidget->window();
    QWindow* pWindow = top->windowHandle();
    if (!pWindow || !pWindow->isExposed() || !top->backingStore())
        return false;
    QRegion need = *m_pInvalid;
    // The region is cut to the widget only when it reaches past it, which spares a region
    // operation in the usual case.
    if (!m_pWidget->rect().contains(need.boundingRect()))
        need &= m_pWidget->rect();
    if (!ShowsAlone(need))
        return false;
    // Qt's own paint, now: its paint event paints straight into the screen's image
    m_pWidget->repaint(need);
    return true;
}

void CWnd::ValidateRect(LPCRECT lpRect)
{
    if (!m_pInvalid)
        return;
    if (!lpRect)
        *m_pInvalid = QRegion();
    else
        *m_pInvalid -= QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
}

// Paints what is invalid before returning. Native controls repaint through Qt, and straight mode
// repaints the invalid region. Otherwise WM_PAINT draws into the back image now, and the whole
// widget is marked blit-only so the repaint that follows copies the image without running WM_PAINT
// again.
void CWnd::UpdateWindow()
{
    if (!m_pWidget || !m_pWidget->isVisible())
        return;
    if (IsNativeControl()) {
        m_pWidget->repaint();
        return;
    }
    if (StraightMode()) {
        // painted straight into the screen's image: Qt paints what is invalid now
        if (m_pInvalid && !m_pInvalid->isEmpty())
            m_pWidget->repaint(*m_pInvalid);
        return;
    }
    // paint now into the backing image, whether or not the screen shows the window yet
    GetBackImage();
    if (!m_bBackValid || (m_pInvalid && !m_pInvalid->isEmpty())) {
        CDispatchDepth d;
        const HWND h = m_hWnd;
        PaintRegion(m_pInvalid ? *m_pInvalid : QRegion());
        // The handle tells whether WM_PAINT destroyed the window; if it did, nothing of the window
        // may be touched.
        if (!FromHandle(h))
            return;
    }
    if (!m_pBlitOnly)
        m_pBlitOnly = std::make_unique<QRegion>();
    *m_pBlitOnly += m_pWidget->rect();
    m_pWidget->repaint();
}

// A back image that is not yet valid is painted whole, whatever the region.
void CWnd::PaintRegion(const QRegion& rgn)
{
    // what WM_PAINT draws is valid from its start: an invalidation raised while painting asks for
    // another paint, as with Windows
    QRegion area = m_bBackValid ? rgn : QRegion(m_pWidget ? m_pWidget->rect() : QRect());
    if (m_pInvalid)
        *m_pInvalid = QRegion();
    m_bBackValid = true;
    if (area.isEmpty())
        return;
    auto pOld = std::move(m_pPainting);
    // m_pPainting holds the region for the length of WM_PAINT. The previous region is put back
    // afterwards, so a paint inside a paint returns to its caller's region, but only if the window
    // still exists.
    m_pPainting = std::make_unique<QRegion>(std::move(area));
    const HWND h = m_hWnd;
    WindowProc(WM_PAINT, 0, 0);
    if (FromHandle(h))
        m_pPainting = std::move(pOld);
}

// Returns the image to draw on: the straight view while a straight paint runs, otherwise m_pBack.
// m_pBack is made anew when the widget's size or device pixel ratio has changed.
QImage* CWnd::GetBackImage()
{
    if (m_pStraight)
        return m_pStraight; // a straight paint is running: its paint DC draws on the screen's image
    if (!m_pWidget)
        return nullptr;
    // a window that painted straight into the screen's image takes an image of its own now: it must
    // show what the screen shows before anything draws on it or copies it
    const bool bFromScreen = StraightMode() && !m_pPainting && m_pWidget->isVisible();
    // at the screen's device pixel ratio: sharp on a dense screen, in the same logical coordinates
    const qreal ratio = m_pWidget->devicePixelRatioF();
    // Sizes are in device pixels: a 300 by 200 widget at ratio 1.5 gives 450 by 300. Width and
    // height are at least 1, so an empty widget still has an image.
    const QSize s = QSize(std::max(1, m_pWidget->width()), std::max(1, m_pWidget->height())) * ratio;
    if (!m_pBack || m_pBack->size() != s || m_pBack->devicePixelRatio() != ratio) {
        std::unique_ptr<QImage> img;
        if (PaintsWholeClient()) {
            // the first WM_PAINT, whole as the image is new, sets every pixel: zeroed storage
            // fresh from the system costs no write before it, where a fill would pass over the
            // whole image once more
            const qsizetype bpl = static_cast<qsizetype>(s.width()) * 4;
            if (void* bits = std::calloc(static_cast<std::size_t>(bpl) * static_cast<std::size_t>(s.height()), 1))
                img = std::make_unique<QImage>(
                    static_cast<uchar*>(bits), s.width(), s.height(), bpl, QImage::Format_RGB32,
                    [](void* p) { std::free(p); }, bits);
        }
        // Otherwise the new image starts in the background colour, with the old image drawn at its
        // top-left, so kept content shows until WM_PAINT repaints.
        if (!img) {
            img = std::make_unique<QImage>(s, QImage::Format_RGB32);
            img->fill(QColor(GetRValue(m_clrBackground), GetGValue(m_clrBackground), GetBValue(m_clrBackground)));
            img->setDevicePixelRatio(ratio);
            if (m_pBack) {
                QPainter p(img.get());
                p.drawImage(0, 0, *m_pBack);
            }
        }
        img->setDotsPerMeterX(3780); // 96 dpi, the screen resolution pages are laid out for
        img->setDotsPerMeterY(3780);
        img->setDevicePixelRatio(ratio);
        m_pBack = std::move(img);
        // A new image is not valid, so the next paint covers all of it.
        m_bBackValid = false;
    }
    if (bFromScreen) {
        CDispatchDepth d;
        const HWND h = m_hWnd;
        PaintRegion(QRegion()); // the whole window, as the image is new
        if (!FromHandle(h))
            return nullptr;
    }
    return m_pBack.get();
}

// Paints an event straight into this window's part of the screen's backing image and returns true.
// It returns false where the painter is not plain, the image is not RGB32 or the window is not
// wholly inside it, leaving the event to the back image.
bool CWnd::PaintStraight(const QPaintEvent& e)
{
    QPainter p(m_pWidget);
    QPoint d;
    QImage* dst = PlainDeviceImage(p, d);
    if (!dst)
        return false;
    const qreal ratio = dst->devicePixelRatio(); // whole: PlainDeviceImage holds to that
    // The window's part in device pixels: a 100 by 50 widget at ratio 2, at device offset (40,
    // 60), covers (40, 60) to (239, 159).
    const QRect at(d, m_pWidget->size() * ratio);
    if (dst->format() != QImage::Format_RGB32 || at.isEmpty() || !dst->rect().contains(at))
        return false;
    // a paint within a paint of this window (a grab while painting) takes an image of its own: the
    // kept one is being painted on
    QImage nested;
    QImage& view = m_pStraight ? (nested = WindowPart(*dst, at)) : KeptPart(*dst, at);
    // what this event paints: its region, within what Qt lets the window paint (a push's region
    // has a rect per changed cell: a cut that takes nothing away is not made)
    QRegion area = e.region();
    if (!m_pWidget->rect().contains(area.boundingRect()))
        area &= m_pWidget->rect();
    // A single system-clip rectangle that holds the whole area is left out; otherwise the area is
    // cut to the clip in logical pixels.
    if (const QRegion sys = p.paintEngine()->systemClip(); !sys.isEmpty()) {
        if (sys.rectCount() != 1 || !sys.boundingRect().contains(DeviceOf(area.boundingRect(), ratio).translated(d)))
            area &= LogicalOf(sys.translated(-d), ratio);
    }
    // The painter only served to reach the device; WM_PAINT draws through the view.
    p.end();
    // a client DC's drawing is on the screen already, unless the part was invalidated since;
    // what is painted now is valid from the start, so an invalidation while painting comes next
    QRegion need = area;
    const bool bBlitOnly = m_pBlitOnly && !m_pBlitOnly->isEmpty();
    if (bBlitOnly) {
        // Blit-only parts were already drawn by a client DC and are taken out once. Invalid parts
        // inside the area are painted anyway.
        need -= *m_pBlitOnly;
        *m_pBlitOnly = QRegion();
    }
    if (m_pInvalid && !m_pInvalid->isEmpty()) {
        if (bBlitOnly) // otherwise need is the whole area already
            need |= *m_pInvalid & area;
        // An invalid region equal to the area is cleared outright. Otherwise only the area leaves
        // it, and invalid parts outside it wait for a later paint.
        if (*m_pInvalid == area)
            *m_pInvalid = QRegion();
        else
            *m_pInvalid -= area;
    }
    if (!need.isEmpty())
        PaintOn(view, std::move(need));
    // Returns true even with nothing to paint: the event is handled, because the screen's image
    // already holds those pixels.
    return true;
}

// Runs WM_PAINT with need as the painting region and the view as the image that GetBackImage hands
// out. Both are restored afterwards, if the window survives, so a nested paint returns to the
// outer one.
void CWnd::PaintOn(QImage& view, QRegion need)
{
    auto pOld = std::move(m_pPainting);
    QImage* pOldStraight = m_pStraight;
    m_pPainting = std::make_unique<QRegion>(std::move(need));
    m_pStraight = &view;
    const HWND h = m_hWnd;
    WindowProc(WM_PAINT, 0, 0);
    if (FromHandle(h)) {
        m_pStraight = pOldStraight;
        m_pPainting = std::move(pOld);
    }
}

// The view is kept between paints. It is made again only when the window's part moves or resizes,
// or the image's stride or ratio changes.
QImage& CWnd::KeptPart(QImage& dst, const QRect& at)
{
    const uchar* bits = dst.constBits() + at.top() * dst.bytesPerLine() + static_cast<qsizetype>(at.left()) * 4;
    if (!m_pKeptPart || m_pKeptPart->constBits() != bits || m_pKeptPart->size() != at.size() ||
        m_pKeptPart->bytesPerLine() != dst.bytesPerLine() || m_pKeptPart->devicePixelRatio() != dst.devicePixelRatio())
        m_pKeptPart = std::make_unique<QImage>(WindowPart(dst, at));
    return *m_pKeptPart;
}

// True when everything is invalid and no blit-only copy is pending, so the next paint repaints the
// whole window.
bool CWnd::WholeRepaintDue() const
{
    return m_pWidget && m_pInvalid && (!m_pBlitOnly || m_pBlitOnly->isEmpty()) &&
           (QRegion(m_pWidget->rect()) - *m_pInvalid).isEmpty();
}

void CWnd::PaintFromQt(void* pEvent)
{
    auto* pe = static_cast<QPaintEvent*>(pEvent);
    // a window that took an image for a client DC paints straight again once all of it is to be
    // painted anew: the image would be painted over whole, and nothing drawn on it must outlive that
    if (m_pBack && PaintsStraight() && !m_pPainting && !m_pStraight && m_nClientDCs == 0 && WholeRepaintDue()) {
        m_pBack.reset();
        m_bBackValid = false;
    }
    // Straight mode tries the direct paint first; where it declines, the back-image path below
    // runs.
    if (StraightMode() && m_pWidget && PaintStraight(*pe))
        return;
    QImage* img = GetBackImage();
    if (!img)
        return;
    // Only a region that nobody asked to repaint and that a client DC already drew is copied as is;
    // anything else (first show, resize, expose, Invalidate) runs WM_PAINT first.
    QRegion need = pe->region();
    if (m_pBlitOnly)
        need -= *m_pBlitOnly;
    // WM_PAINT runs when the image is not yet valid, something is invalid, or the event asks for
    // parts no client DC has drawn. Its region is the invalid region plus those parts.
    const bool bPaint = !m_bBackValid || (m_pInvalid && !m_pInvalid->isEmpty()) || !need.isEmpty();
    if (bPaint) {
        const HWND h = m_hWnd;
        PaintRegion(m_pInvalid ? *m_pInvalid + need : need);
        if (!FromHandle(h))
            return;
    }
    // Blit-only marks serve a single paint event.
    if (m_pBlitOnly)
        *m_pBlitOnly = QRegion();
    if (!m_pWidget)
        return;
    QPainter p(m_pWidget);
    if (CopyRowsToDevice(p, pe->region(), *m_pBack))
        return;
    // As a fallback, each rectangle is scaled to the image's pixels: rectangle (10, 10, 5, 5) at
    // ratio 2 reads (20, 20, 10, 10).
    const qreal ratio = m_pBack->devicePixelRatio();
    for (const QRect& r : pe->region())
        p.drawImage(QRectF(r), *m_pBack, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

CWnd* CWnd::SetFocus()
{
    // Returns the window that had focus, or null where focus was on no window.
    CWnd* pOld = GetFocus();
    if (m_pWidget)
        m_pWidget->setFocus(Qt::OtherFocusReason);
    return pOld;
}

CWnd* CWnd::GetFocus() { return FromWidget(QApplication::focusWidget()); }

// If another window held capture, it loses Qt's mouse grab and gets WM_CAPTURECHANGED with the new
// holder's handle. Taking capture again sends nothing. Returns the previous holder.
CWnd* CWnd::SetCapture()
{
    CWnd* pOld = GetCapture();
    if (!m_pWidget)
        return pOld;
    if (pOld && pOld != this) {
        if (pOld->m_pWidget)
            pOld->m_pWidget->releaseMouse();
        pOld->WindowProc(WM_CAPTURECHANGED, 0, static_cast<LPARAM>(m_hWnd));
    }
    g_hCapture = m_hWnd;
    m_pWidget->grabMouse();
    return pOld;
}

CWnd* CWnd::GetCapture() { return FromHandle(g_hCapture); }

// Always returns TRUE. The holder, if any, gets WM_CAPTURECHANGED with 0 after capture is gone.
BOOL ReleaseCapture()
{
    CWnd* p = CWnd::GetCapture();
    g_hCapture = 0;
    if (p) {
        if (p->GetWidget())
            p->GetWidget()->releaseMouse();
        p->WindowProc(WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    // Text is UTF-8, and null sets an empty title.
    if (m_pWidget)
        m_pWidget->setWindowTitle(QString::fromUtf8(lpszString ? lpszString : ""));
}

CString CWnd::GetWindowText() const
{
    return m_pWidget ? CString(m_pWidget->windowTitle().toUtf8().toStdString()) : CString();
}

void CWnd::SetFont(const CFont* pFont, BOOL bRedraw)
{
    if (m_pWidget && pFont)
        m_pWidget->setFont(pFont->GetQFont());
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    if (CWnd* p = GetDlgItem(nID))
        p->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    rString = GetDlgItemText(nID);
    return rString.GetLength();
}

CString CWnd::GetDlgItemText(int nID) const
{
    CWnd* p = GetDlgItem(nID);
    return p ? p->GetWindowText() : CString();
}

// Reads the item's trimmed text as a decimal number with an optional sign; on failure it returns 0
// and sets *lpTrans to FALSE. "-5" fails unless bSigned, and a lone sign or empty text fails.
// Values past 4294967295 fail, and with bSigned so do values outside -2147483648 to 2147483647.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    const CString s = CString(GetDlgItemText(nID)).Trim();
    const std::string& t = s.str();
    std::size_t i = 0;
    bool bNeg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        bNeg = t[i] == '-';
        ++i;
    }
    long long v = 0;
    bool bOk = i < t.size() && (!bNeg || bSigned);
    for (; bOk && i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') {
            bOk = false;
            break;
        }
        v = v * 10 + (t[i] - '0');
        // Checked at each digit, so a long run of digits stops before the long long can overflow.
        if (v > 0xFFFFFFFFLL)
            bOk = false;
    }
    if (bOk && bSigned && (bNeg ? v > 2147483648LL : v > 2147483647LL))
        bOk = false;
    if (lpTrans)
        *lpTrans = bOk;
    if (!bOk)
        return 0;
    // A negative value comes back in two's complement: -5 returns as 4294967291.
    return static_cast<UINT>(bNeg ? -v : v);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    if (CWnd* p = GetDlgItem(nIDButton))
        p->SendMessage(0x00F1 /* BM_SETCHECK */, nCheck, 0);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    CWnd* p = GetDlgItem(nIDButton);
    return p ? static_cast<UINT>(p->SendMessage(0x00F0 /* BM_GETCHECK */, 0, 0)) : 0;
}

void CWnd::CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck)
{
    // Each ID in the range is set, 1 for nIDCheck and 0 for the rest; IDs without an item are
    // passed over.
    for (int id = nIDFirst; id <= nIDLast; ++id)
        CheckDlgButton(id, id == nIDCheck ? 1 : 0);
}

int CWnd::GetCheckedRadioButton(int nIDFirst, int nIDLast) const
{
    // Returns the first checked ID in the range, or 0.
    for (int id = nIDFirst; id <= nIDLast; ++id)
        if (IsDlgButtonChecked(id))
            return id;
    return 0;
}

// Keeps one QTimer per ID, a child of the hook so it goes with the widget. Setting an existing ID
// again restarts it with the new interval, and 0 ms runs as 1 ms. Returns the ID, or 0 when there
// is no widget.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer)
{
    if (!m_pWidget || !m_pHook)
        return 0;
    QTimer*& t = m_timers[nIDEvent];
    if (!t) {
        t = new QTimer(m_pHook);
        const HWND h = m_hWnd;
        QObject::connect(t, &QTimer::timeout, m_pHook, [h, nIDEvent] {
            // through the queue's rules: a timer of a window destroyed meanwhile does nothing
            CDispatchDepth d;
            if (CWnd* p = CWnd::FromHandle(h))
                p->WindowProc(WM_TIMER, nIDEvent, 0);
        });
    }
    t->start(static_cast<int>(std::max<UINT>(nElapse, 1)));
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    auto it = m_timers.find(nIDEvent);
    if (it == m_timers.end())
        return FALSE;
    // Deleting the timer stops it; an unknown ID gives FALSE.
    delete it->second;
    m_timers.erase(it);
    return TRUE;
}

BOOL CWnd::SetMenu(CMenu* pMenu)
{
    // Only the pointer is stored; nothing here deletes the menu.
    m_pMenu = pMenu;
    return TRUE;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

BOOL CWnd::OnUpdateCmdUI(CCmdUI* pCmdUI) { return FALSE; }

// Sends WM_COMMAND to GetOwner's window, with the ID in the low word, the code in the high word
// and this window's handle in lParam.
void CWnd::NotifyParent(UINT nCode)
{
    if (CWnd* p = GetOwner())
        p->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(m_nID), static_cast<WORD>(nCode)),
                       static_cast<LPARAM>(m_hWnd));
}

void CWnd::NotifyParentNm(UINT nCode, NMHDR* pHdr)
{
    // A caller's header has its sender, ID and code overwritten; without one, a local header is
    // sent.
    NMHDR hdr{m_hWnd, m_nID, nCode};
    if (!pHdr)
        pHdr = &hdr;
    pHdr->hwndFrom = m_hWnd;
    pHdr->idFrom = m_nID;
    pHdr->code = nCode;
    if (CWnd* p = GetOwner())
        p->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(pHdr));
}

// Offers the message to the target and then to each parent in turn, and the first TRUE stops the
// walk. A window destroyed during its own PreTranslateMessage also stops the walk and counts as
// handled, since its parent can no longer be reached.
BOOL WalkPreTranslateTree(CWnd* pTarget, MSG* pMsg)
{
    for (CWnd* p = pTarget; p; p = p->GetParent()) {
        const HWND h = p->GetSafeHwnd();
        if (p->PreTranslateMessage(pMsg))
            return TRUE;
        if (!CWnd::FromHandle(h))
            return TRUE; // the window went away while looking at the message
    }
    return FALSE;
}

namespace {
// Builds the high word of a key message's lParam: 0x4000 marks an auto-repeat, and a key-up
// carries 0xC000. The caller sets the low word, the repeat count, to 1.
UINT KeyLParamFlags(const QKeyEvent* ke, bool bUp)
{
    UINT hi = 0;
    if (ke->isAutoRepeat())
        hi |= 0x4000;
    if (bUp)
        hi |= 0xC000;
    return hi;
}
} // namespace

// Returns true where Qt must not handle the event further. Native controls keep Qt's own handling:
// their paints are left to Qt, and their mouse and key events go on to the widget after the
// messages. A drawn window takes those events for itself.
bool CWnd::DispatchQtEvent(QWidget* pWidget, void* pEv)
{
    auto* e = static_cast<QEvent*>(pEv);
    const HWND hSelf = m_hWnd;
    auto alive = [hSelf] { return CWnd::FromHandle(hSelf) != nullptr; };
    bool bHandled = false;
    const bool bNative = IsNativeControl();
    switch (e->type()) {
    case QEvent::Paint:
        if (!bNative) {
            CDispatchDepth d;
            PaintFromQt(e);
            return true;
        }
        return false;
    case QEvent::Resize: {
        auto* re = static_cast<QResizeEvent*>(e);
        const UINT type =
            pWidget->isMaximized() ? SIZE_MAXIMIZED : (pWidget->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED);
        // A resized drawn window repaints whole on its next paint.
        if (!bNative)
            m_bBackValid = false;
        CDispatchDepth d;
        WindowProc(WM_SIZE, type, PointParam(re->size().width(), re->size().height()));
        return false;
    }
    case QEvent::Move: {
        CDispatchDepth d;
        WindowProc(WM_MOVE, 0, PointParam(pWidget->x(), pWidget->y()));
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        UINT msg = WM_MOUSEMOVE;
        const bool bRight = me->button() == Qt::RightButton;
        if (e->type() == QEvent::MouseButtonPress)
            msg = bRight ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        else if (e->type() == QEvent::MouseButtonRelease)
            msg = bRight ? WM_RBUTTONUP : WM_LBUTTONUP;
        else if (e->type() == QEvent::MouseButtonDblClick)
            msg = bRight ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
        // A middle-button press, release or double click is left to Qt. A move reports no button
        // and goes on.
        if (me->button() == Qt::MiddleButton)
            return false;
        const QPoint pt = me->position().toPoint();
        MSG m{hSelf, msg, MouseFlags(me->buttons(), me->modifiers()), PointParam(pt.x(), pt.y()), 0, {0, 0}};
        CDispatchDepth d;
        // A message taken by PreTranslateMessage anywhere up the parents does not reach
        // WindowProc.
        if (WalkPreTranslateTree(this, &m))
            return true;
        if (alive())
            WindowProc(m.message, m.wParam, m.lParam);
        return !bNative;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        const QPoint g = we->globalPosition().toPoint();
        // Only the vertical wheel angle is passed, with the point in screen coordinates.
        const int delta = we->angleDelta().y();
        const WPARAM wp = MAKELONG(static_cast<WORD>(MouseFlags(we->buttons(), we->modifiers())),
                                   static_cast<WORD>(static_cast<SHORT>(delta)));
        CDispatchDepth d;
        bHandled = WindowProc(WM_MOUSEWHEEL, wp, PointParam(g.x(), g.y())) != 0;
        // A native control still gets the wheel event unless OnMouseWheel returned nonzero.
        return bHandled || !bNative;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool bUp = e->type() == QEvent::KeyRelease;
        const UINT vk = VirtualKeyFromQt(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
        CDispatchDepth d;
        // Alt with another key gives the WM_SYS key messages; Alt pressed alone gives the plain
        // ones.
        const bool bAlt = (ke->modifiers() & Qt::AltModifier) != 0 && vk != VK_MENU;
        const CKeyEventState keyState((ke->modifiers() & Qt::ShiftModifier) != 0,
                                      (ke->modifiers() & Qt::ControlModifier) != 0,
                                      (ke->modifiers() & Qt::AltModifier) != 0);
        // A key with no virtual key code sends no key message but may still give characters.
        if (vk) {
            MSG m{hSelf, bUp ? (bAlt ? WM_SYSKEYUP : WM_KEYUP) : (bAlt ? WM_SYSKEYDOWN : WM_KEYDOWN),
                  vk,    static_cast<LPARAM>(MAKELONG(1, static_cast<WORD>(KeyLParamFlags(ke, bUp)))),
                  0,     {0, 0}};
            if (WalkPreTranslateTree(this, &m))
                return true;
            if (!alive())
                return true;
            WindowProc(m.message, m.wParam, m.lParam);
            if (!alive())
                return true;
        }
        // the Delete key is an editing key, no character, though a desktop may give it the text DEL
        if (!bUp && !bAlt && vk != VK_DELETE) {
            const QString text = ke->text();
            // Sends one WM_CHAR per UTF-16 unit of the text, so a character outside the basic
            // plane arrives as two messages. None are sent on release or with Alt.
            for (QChar ch : text) {
                const UINT c = ch.unicode();
                if (c == 0)
                    continue;
                MSG m{hSelf, WM_CHAR, c, 1, 0, {0, 0}};
                if (WalkPreTranslateTree(this, &m))
                    return true;
                if (!alive())
                    return true;
                WindowProc(WM_CHAR, m.wParam, m.lParam);
                if (!alive())
                    return true;
            }
        }
        return !bNative;
    }
    case QEvent::FocusIn: {
        CDispatchDepth d;
        WindowProc(WM_SETFOCUS, 0, 0);
        return false;
    }
    case QEvent::FocusOut: {
        CDispatchDepth d;
        // WM_KILLFOCUS's wParam is the handle of the window taking focus, or 0 where none does or
        // a plain widget takes it.
        CWnd* pNew = FromWidget(QApplication::focusWidget());
        WindowProc(WM_KILLFOCUS, pNew ? pNew->m_hWnd : 0, 0);
        return false;
    }
    case QEvent::Close: {
        // the window decides: OnClose destroys by default
        static_cast<QCloseEvent*>(e)->ignore();
        CDispatchDepth d;
        WindowProc(WM_CLOSE, 0, 0);
        return true;
    }
    case QEvent::Show:
    case QEvent::Hide: {
        CDispatchDepth d;
        // wParam is 1 for show and 0 for hide.
        WindowProc(WM_SHOWWINDOW, e->type() == QEvent::Show, 0);
        return false;
    }
    default:
        return false;
    }
}

namespace {
// Maps a cursor ID registered with RegisterCursorLook to the standard ID whose shape it takes.
std::map<UINT, UINT>& CursorLooks()
{
    static std::map<UINT, UINT> looks;
    return looks;
}

Qt::CursorShape ShapeOf(HCURSOR h)
{
    // Only one lookup is made: a registered ID takes the shape of the ID it names, not of a
    // further registration.
    if (auto it = CursorLooks().find(h); it != CursorLooks().end() && it->second != h)
        h = it->second;
    switch (h) {
    case IDC_IBEAM:
        return Qt::IBeamCursor;
    case IDC_WAIT:
        return Qt::WaitCursor;
    case IDC_CROSS:
        return Qt::CrossCursor;
    case IDC_UPARROW:
        return Qt::UpArrowCursor;
    case IDC_SIZENWSE:
        return Qt::SizeFDiagCursor;
    case IDC_SIZENESW:
        return Qt::SizeBDiagCursor;
    case IDC_SIZEWE:
        return Qt::SizeHorCursor;
    case IDC_SIZENS:
        return Qt::SizeVerCursor;
    case IDC_SIZEALL:
        return Qt::SizeAllCursor;
    case IDC_NO:
        return Qt::ForbiddenCursor;
    case IDC_HAND:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}
// The last cursor passed to SetCursor.
HCURSOR g_hCursor = IDC_ARROW;
} // namespace

// An ID with no shape, either of its own or through registration, comes back as IDC_ARROW; any
// other ID, registered ones included, keeps its own value.
HCURSOR LoadStandardCursor(UINT nID) { return ShapeOf(nID) == Qt::ArrowCursor ? IDC_ARROW : nID; }

void RegisterCursorLook(UINT nID, UINT nStandardID) { CursorLooks()[nID] = nStandardID; }

void ApplyCursor(QWidget* pWidget, HCURSOR hCursor)
{
    if (pWidget)
        pWidget->setCursor(ShapeOf(hCursor));
}

// The cursor goes on the capturing window's widget, or else on the widget under the pointer.
// Returns the cursor last passed in, not the one a widget shows.
HCURSOR SetCursor(HCURSOR hCursor)
{
    const HCURSOR old = g_hCursor;
    g_hCursor = hCursor;
    CWnd* p = CWnd::GetCapture();
    QWidget* w = p ? p->GetWidget() : QApplication::widgetAt(QCursor::pos());
    if (w)
        w->setCursor(ShapeOf(hCursor));
    return old;
}

// Qt stacks override cursors, so nested wait cursors are restored in turn.
CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }
