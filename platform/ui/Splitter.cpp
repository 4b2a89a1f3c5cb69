#include "platform/ui/Splitter.h"

#include "platform/ui/DC.h"

#include <QList>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTimer>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

CSplitterWnd::~CSplitterWnd() = default;

namespace {
QSplitter* Box(QWidget* w) { return qobject_cast<QSplitter*>(w); }

CSplitterWnd* OwnerOf(const QWidget* w) { return dynamic_cast<CSplitterWnd*>(CWnd::FromWidget(w)); }

// a bar between two cells: drawn by its splitter, the cursor by the hit code under the mouse
class CBarHandle : public QSplitterHandle {
public:
    CBarHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        CSplitterWnd* owner = OwnerOf(splitter());
        CDC dc;
        if (owner && dc.AttachDevice(this))
            owner->OnDrawSplitter(&dc, CSplitterWnd::splitBar, CRect(0, 0, width(), height()));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton))
            ShowCursorAt(e->position().toPoint());
        QSplitterHandle::mouseMoveEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // a bar whose hit code is 0 rests (a page fills the area)
        if (HitAt(e->position().toPoint()) == 0) {
            e->accept();
            return;
        }
        QSplitterHandle::mousePressEvent(e);
    }

private:
    int HitAt(QPoint p) const
    {
        CSplitterWnd* owner = OwnerOf(splitter());
        const QPoint inNode = mapToParent(p);
        return owner ? owner->HitTest(CPoint(inNode.x(), inNode.y())) : 0;
    }
    void ShowCursorAt(QPoint p)
    {
        if (CSplitterWnd* owner = OwnerOf(splitter()))
            ApplyCursor(this, owner->SetSplitCursor(HitAt(p)));
    }
};

// the splitter's own widget: its bars are ours, and a one-cell splitter draws the border around its cell
class CBarSplitter : public QSplitter {
public:
    CBarSplitter(Qt::Orientation o, QWidget* parent) : QSplitter(o, parent) {}

protected:
    QSplitterHandle* createHandle() override { return new CBarHandle(orientation(), this); }
    bool event(QEvent* e) override
    {
        // a splitter taking this one in as a cell resets its margins: the border keeps its room
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Resize || e->type() == QEvent::Show)
            if (CSplitterWnd* owner = OwnerOf(this); owner && owner->m_cxBorder > 0) {
                const int b = owner->m_cxBorder;
                if (contentsMargins() != QMargins(b, b, b, b))
                    setContentsMargins(b, b, b, b);
            }
        return QSplitter::event(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        QSplitter::paintEvent(e);
        CSplitterWnd* owner = OwnerOf(this);
        CDC dc;
        if (owner && owner->m_cxBorder > 0 && dc.AttachDevice(this))
            owner->OnDrawSplitter(&dc, CSplitterWnd::splitBorder, CRect(0, 0, width(), height()));
    }
};

// the strips along the right and bottom edge: a press there and a release elsewhere is a drag
class CStripFilter : public QObject {
public:
    explicit CStripFilter(CSplitterWnd* owner) : m_pOwner(owner) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !m_pOwner->m_nEdgeStrip)
            return false;
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint p = me->position().toPoint();
            const int strip = m_pOwner->m_nEdgeStrip;
            m_nStrip = 0;
            if (me->button() == Qt::LeftButton && p.x() >= w->width() - strip)
                m_nStrip = 2;
            else if (me->button() == Qt::LeftButton && p.y() >= w->height() - strip)
                m_nStrip = 1;
            return m_nStrip != 0;
        }
        if (e->type() == QEvent::MouseMove && !m_nStrip) {
            // over a strip the cursor says which way a drag splits
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            ApplyCursor(w, m_pOwner->SetSplitCursor(m_pOwner->HitTest(CPoint(p.x(), p.y()))));
            return false;
        }
        if (e->type() == QEvent::MouseButtonRelease && m_nStrip) {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            const int strip = m_nStrip;
            m_nStrip = 0;
            m_pOwner->OnEdgeStripDrag(strip == 1, CPoint(p.x(), p.y()));
            return true;
        }
        return false;
    }

private:
    CSplitterWnd* m_pOwner;
    int m_nStrip = 0;
};
} // namespace

QWidget* CSplitterWnd::CreateWidget(QWidget* pParentWidget, DWORD)
{
    auto* s = new CBarSplitter(m_bRows ? Qt::Vertical : Qt::Horizontal, pParentWidget);
    s->setHandleWidth(m_cxSplitterGap);
    // a bar dragged onto its neighbour's edge folds that pane away; OnBarMoved decides what goes
    s->setChildrenCollapsible(true);
    // the bar follows the mouse as a line and the panes change when it is let go, as a tracker does
    s->setOpaqueResize(false);
    QObject::connect(s, &QSplitter::splitterMoved, s, [this](int, int) { OnBarMoved(); });
    return s;
}

void CSplitterWnd::EnableEdgeStrips(int width)
{
    m_nEdgeStrip = width;
    QSplitter* s = Box(GetWidget());
    if (!s)
        return;
    s->setContentsMargins(0, 0, width, width);
    if (!m_pStripFilter) {
        m_pStripFilter = std::make_unique<CStripFilter>(this);
        s->installEventFilter(m_pStripFilter.get());
        s->setMouseTracking(true);
    }
}

BOOL CSplitterWnd::Create(CWnd* pParentWnd, bool bRows, DWORD dwStyle, UINT nID)
{
    m_bRows = bRows;
    return CWnd::Create(nullptr, nullptr, dwStyle, CRect(), pParentWnd, nID);
}

void CSplitterWnd::SetRowsLayout(bool bRows)
{
    m_bRows = bRows;
    if (QSplitter* s = Box(GetWidget()))
        s->setOrientation(bRows ? Qt::Vertical : Qt::Horizontal);
}

std::vector<int> CSplitterWnd::GetPaneSizes() const
{
    std::vector<int> out;
    if (QSplitter* s = Box(GetWidget()))
        for (int v : s->sizes())
            out.push_back(v);
    return out;
}

void CSplitterWnd::SetPaneSizes(const std::vector<int>& sizes)
{
    QSplitter* s = Box(GetWidget());
    if (!s)
        return;
    QList<int> l;
    for (int v : sizes)
        l.append(v);
    s->setSizes(l);
    s->refresh();
    // a child made just now joins the splitter when the loop next runs: the sizes hold for it then too
    QPointer<QSplitter> guard(s);
    QTimer::singleShot(0, s, [guard, l] {
        if (guard)
            guard->setSizes(l);
    });
}

void CSplitterWnd::RecalcLayout()
{
    if (QSplitter* s = Box(GetWidget()))
        s->refresh();
}

void CSplitterWnd::PlaceChild(CWnd* pChild, int index)
{
    QSplitter* s = Box(GetWidget());
    if (s && pChild && pChild->GetWidget())
        s->insertWidget(index, pChild->GetWidget());
    if (s)
        s->refresh();
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect)
{
    constexpr COLORREF kFace = RGB(192, 192, 192), kHighlight = RGB(255, 255, 255), kShadow = RGB(128, 128, 128),
                       kFrame = RGB(0, 0, 0);
    if (!pDC)
        return;
    CRect r = rect;
    if (nType == splitBorder) {
        // sunken: shadow and frame above and left, highlight and face below and right
        pDC->Draw3dRect(&r, kShadow, kHighlight);
        r.DeflateRect(1, 1);
        pDC->Draw3dRect(&r, kFrame, kFace);
        return;
    }
    pDC->FillSolidRect(&r, kFace);
    if (nType == splitBar)
        pDC->Draw3dRect(&r, kHighlight, kShadow);
}

int CSplitterWnd::HitTest(CPoint) const { return 0; }

HCURSOR CSplitterWnd::SetSplitCursor(int ht)
{
    if (ht >= 101 && ht <= 115)
        return LoadStandardCursor(IDC_SIZENS);
    if (ht >= 201 && ht <= 215)
        return LoadStandardCursor(IDC_SIZEWE);
    return LoadStandardCursor(ht == 3 || (ht >= 301 && ht <= 525) ? IDC_SIZEALL : IDC_ARROW);
}

void CSplitterWnd::SetBorder(int cx)
{
    m_cxBorder = cx;
    if (QSplitter* s = Box(GetWidget()))
        s->setContentsMargins(cx, cx, cx, cx);
}

void CSplitterWnd::RedrawSplitter()
{
    QSplitter* s = Box(GetWidget());
    if (!s)
        return;
    s->update();
    for (int i = 0; i < s->count(); ++i)
        if (QSplitterHandle* h = s->handle(i))
            h->update();
}
