/*
 * Implements the directory picker. The constructor registers the dialog template once and settles
 * a starting directory. Fill lists a parent line, the drives and the subfolders of m_strPath.
 * Choose, reached from a list double click through OnCommand, moves m_strPath and refills. Each
 * line's item data records its kind, so Choose knows how many bracket characters to strip from the
 * text.
 */
#include "app/BrowseDirDlg.h"

#include "platform/ui/Controls.h"

#include <QDir>
#include <QFileInfo>

namespace {

// list lines: the parent, drives and folders, told apart by their item data
enum : DWORD { LINE_PARENT = 1, LINE_DRIVE = 2, LINE_FOLDER = 3 };
const char* const kParent = "[..]";

void RegisterBrowseTemplate()
{
    // The template is registered on the first construction only; later dialogs reuse it.
    if (FindDialogTemplate(IDD_BROWSE_DIR))
        return;
    RegisterDialogTemplate(IDD_BROWSE_DIR,
                           DialogTemplate{" 浏 览 目 录",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          200,
                                          180,
                                          {{IDC_BROWSE_PATH, "static", "", 0, 6, 6, 188, 10},
                                           {IDC_BROWSE_LIST, "list", "",
                                            WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 6, 20, 188, 134},
                                           {IDOK, "defbutton", "确定", WS_TABSTOP, 40, 160, 50, 14},
                                           {IDCANCEL, "button", "取消", WS_TABSTOP, 110, 160, 50, 14}}});
}

// Appends a trailing '/' when it is missing: "/home" becomes "/home/" and an empty string becomes
// "/".
std::string WithSeparator(std::string p)
{
    if (p.empty() || p.back() != '/')
        p += '/';
    return p;
}

} // namespace

CBrowseDirDlg::CBrowseDirDlg(std::string start, CWnd* pParent) : CDialog(IDD_BROWSE_DIR, pParent)
{
    RegisterBrowseTemplate();
    // An empty start means the current directory. A start that is not an existing directory also
    // falls back to the current directory, so m_strPath begins as a directory path.
    const QFileInfo f(QString::fromStdString(start.empty() ? QDir::currentPath().toStdString() : start));
    m_strPath = WithSeparator((f.isDir() ? f.absoluteFilePath() : QDir::currentPath()).toStdString());
}

BOOL CBrowseDirDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Fill();
    return TRUE;
}

void CBrowseDirDlg::Fill()
{
    SetDlgItemText(IDC_BROWSE_PATH, m_strPath.c_str());
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_BROWSE_LIST));
    if (!list)
        return;
    list->ResetContent();
    QDir d(QString::fromStdString(m_strPath));
    // At a root the parent line is left out, so cdUp is offered only where it can climb.
    if (!d.isRoot())
        list->SetItemData(list->AddString(kParent), LINE_PARENT);
    // A drive line reads "[-" + path + "-]", and Choose strips two characters from each end to get
    // the path back.
    for (const QFileInfo& drive : QDir::drives())
        list->SetItemData(list->AddString(("[-" + drive.absolutePath().toStdString() + "-]").c_str()), LINE_DRIVE);
    for (const QString& name : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        list->SetItemData(list->AddString(("[" + name.toStdString() + "]").c_str()), LINE_FOLDER);
}

void CBrowseDirDlg::Choose(int i)
{
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_BROWSE_LIST));
    if (!list || i < 0 || i >= list->GetCount())
        return;
    const std::string text = list->GetText(i).c_str();
    QDir d(QString::fromStdString(m_strPath));
    switch (list->GetItemData(i)) {
    case LINE_PARENT:
        if (!d.cdUp())
            return;
        break;
    case LINE_DRIVE:
        // For example, "[-C:/-]" has 7 characters, so substr(2, 3) gives "C:/".
        d.setPath(QString::fromStdString(text.substr(2, text.size() - 4)));
        break;
    case LINE_FOLDER:
        // A folder line carries one bracket at each end, so "[src]" yields "src".
        if (!d.cd(QString::fromStdString(text.substr(1, text.size() - 2))))
            return; // gone or not readable: the list stays
        break;
    default:
        return;
    }
    m_strPath = WithSeparator(d.absolutePath().toStdString());
    Fill();
}

BOOL CBrowseDirDlg::OnCommand(WPARAM wParam, LPARAM)
{
    // Only a double click on the list is handled here; every other command returns FALSE.
    if (LOWORD(wParam) == IDC_BROWSE_LIST && HIWORD(wParam) == LBN_DBLCLK) {
        if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_BROWSE_LIST)))
            Choose(list->GetCurSel());
        return TRUE;
    }
    return FALSE;
}

void CBrowseDirDlg::OnOK() { CDialog::OnOK(); }
