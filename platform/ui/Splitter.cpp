#include "platform/ui/Splitter.h"

#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

CSplitterWnd::~CSplitterWnd() = default;

namespace {
QSplitter* Box(QWidget* w) { return qobject_cast<QSplitter*>(w); }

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
            const int strip = m_pOwner->m_nEdgeStrip;
            const bool right = p.x() >= w->width() - strip, bottom = p.y() >= w->height() - strip;
            w->setCursor(right && bottom ? Qt::SizeAllCursor
                         : right         ? Qt::SplitHCursor
                         : bottom        ? Qt::SplitVCursor
                                         : Qt::ArrowCursor);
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
    auto* s = new QSplitter(m_bRows ? Qt::Vertical : Qt::Horizontal, pParentWidget);
    s->setHandleWidth(m_cxSplitterGap);
    // a bar dragged onto its neighbour's edge folds that pane away; OnPaneFolded decides what goes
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
