// Internal: the object that watches a CWnd's widget and turns its events into messages.
#pragma once
#include <QObject>

class CWnd;

class CWndHook : public QObject {
public:
    CWndHook(CWnd* pWnd, QObject* pWidget) : QObject(pWidget), m_pWnd(pWnd) {}
    ~CWndHook() override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    CWnd* m_pWnd;
};
