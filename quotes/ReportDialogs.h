// The report list's small dialogs: the block name, the name of a new header set, and the header-set
// chooser of the header settings command.
#pragma once
#include "platform/ui/Dialog.h"

#include <string>

constexpr UINT IDD_HEADER_SAVE = 255;
constexpr UINT IDD_BLOCK_NAME = 258;
constexpr UINT IDD_TITLE_FIELD = 208;
constexpr int IDC_BLOCK_NAME = 1001;
constexpr int IDC_HEADER_NAME = 1188;
constexpr int IDC_HEADER_SETS = 1122;

// "板块名称": refuses names the settings file cannot hold, and names over 8 characters
class CBlockNameDlg : public CDialog {
public:
    explicit CBlockNameDlg(const std::string& initial, CWnd* pParent = nullptr);
    std::string m_strName;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// "抬头另存为": a name no set has yet
class CHeaderSaveDlg : public CDialog {
public:
    explicit CHeaderSaveDlg(CWnd* pParent = nullptr);
    std::string m_strName;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// "抬头字段设置": the sets by name; OK gives the chosen one
class CHeaderChooseDlg : public CDialog {
public:
    explicit CHeaderChooseDlg(int set, CWnd* pParent = nullptr);
    int m_nSet;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
