// The formula windows in the running frame: 分析 › 公式管理 opens the manager; a formula written in
// the editor (a function inserted, a syntax error shown at its line, the test passed) is saved,
// listed at once by a chart's indicator chooser and drawn with the values computed here; a
// protected formula opens only with the manager password; formula files are imported and a
// damaged one is refused with nothing lost; the compound-field dialog picks a formula output for a
// contract through the manager and keeps the association.
#include "formula/FormerPassword.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "formula/ui/FormulaEditDlg.h"
#include "formula/ui/FormulaManagerDlg.h"
#include "formula/ui/IndicatorParamDlg.h"
#include "formula/ui/InsertFuncDlg.h"
#include "charts/SelectIndicatorDlg.h"
#include "pages/CodeInputDlg.h"
#include "pages/MainFrameFiles.h"
#include "pages/PasswordDlg.h"
#include "platform/core/FileIO.h"
#include "platform/ui/DialogCommon.h"
#include "platform/ui/Menu.h"
#include "quotes/CompoundFieldDlg.h"
#include "tests/charts/support/ChartFrame.h"
#include "tests/support/ui/DialogInput.h"

#include <QApplication>
#include <QContextMenuEvent>

#include <cstring>

namespace {

using bvtest::WaitFor;

class FormulaWindows : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        dir.copyResource("FmFunExplain.Cfg");
        // as the executable installs them
        g_pfnOpenFormulaManager = &OpenFormulaManager;
        g_pfnPickCompoundField = &PickCompoundField;
        g_pfnEditCompoundParams = &EditCompoundFieldParams;
        g_pfnCreateCompoundFieldDlg = &CreateCompoundFieldDialog;
    }
    void TearDown() override
    {
        g_pfnOpenFormulaManager = nullptr;
        g_pfnPickCompoundField = nullptr;
        g_pfnEditCompoundParams = nullptr;
        ChartFrame::TearDown();
        g_pfnCreateCompoundFieldDlg = nullptr;
    }
    // keys typed on a widget, as the user types them
    static void Type(QWidget* target, const std::string& text)
    {
        for (char c : text) {
            const int key = c >= 'A' && c <= 'Z' ? static_cast<int>(Qt::Key_A) + (c - 'A') : static_cast<int>(c);
            bvtest::typeKey(target, key, QString(QChar(c)));
        }
        QCoreApplication::processEvents();
    }
    static QWidget* Item(CWnd& d, int id) { return d.GetDlgItem(id)->GetWidget(); }
    static std::string TextOf(CWnd& d, int id) { return d.GetDlgItemText(id).str(); }
    static void Press(CWnd& d, int id) { d.SendMessage(WM_COMMAND, MAKELONG(id, BN_CLICKED), 0); }
    std::string LastPrompt() const { return GetPromptLog().empty() ? "" : GetPromptLog().back().text.c_str(); }
    // the manager as 分析 › 公式管理 opens it, with body run while it is shown
    void WithManager(const std::function<void(CFormulaManagerDlg&)>& body)
    {
        bool ran = false;
        PushDialogHandler([&](CDialog& d) {
            auto* m = dynamic_cast<CFormulaManagerDlg*>(&d);
            ASSERT_NE(m, nullptr);
            body(*m);
            ran = true;
            if (d.GetSafeHwnd() && d.IsWindowVisible())
                d.OnOK();
        });
        frame->SendMessage(WM_COMMAND, ID_FORMULA_MANAGER, 0);
        EXPECT_TRUE(ran);
    }
    void SaveFormula(const char* name, BYTE kind, BYTE attr, const char* source, const char* desc = "",
                     bool withParam = true)
    {
        FORMULAEDIT e;
        e.strName = name;
        e.byKind = kind;
        e.byAttr = attr;
        e.strDesc = desc;
        e.strSource = source;
        InitFormulaHeader(e.header);
        if (withParam)
            std::strcpy(e.header.aParams[0].szName, "N");
        e.header.aParams[0].fMin = 1;
        e.header.aParams[0].fMax = 100;
        e.header.aParams[0].fDefault = e.header.aParams[0].fCurrent = 5;
        ASSERT_EQ(frame->Formulas()->SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0);
    }
};

TEST_F(FormulaWindows, FormulaWrittenInTheEditorIsSavedListedAndDrawnOnTheChart)
{
    CTechAnalisysPageView* v = OpenDailyChart();
    ASSERT_NE(v, nullptr);
    CFormulaStore& store = *frame->Formulas();
    const int before = store.GetCount();

    WithManager([&](CFormulaManagerDlg& m) {
        ASSERT_TRUE(m.SelectCategory(10)) << "趋势指标 under 技术指标";
        PushDialogHandler([&](CDialog& d) {
            auto& e = dynamic_cast<CFormulaEditDlg&>(d);
            Type(Item(e, IDC_FE_NAME), "MYMA");
            e.SetDlgItemText(IDC_FE_DESC, "自编均线");
            Type(Item(e, IDC_FE_PARAM_FIRST), "N");
            Type(Item(e, IDC_FE_PARAM_FIRST + 1), "100");
            Type(Item(e, IDC_FE_PARAM_FIRST + 2), "1");
            Type(Item(e, IDC_FE_PARAM_FIRST + 3), "7");
            // nothing typed yet: nothing to test
            Press(e, IDC_FE_TEST);
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT), "公式未改变!");
            // a function from the catalogue: the caret stops inside its parenthesis
            e.m_wndSource.SetFocus();
            Type(e.m_wndSource.GetWidget(), "A:");
            PushDialogHandler([&](CDialog& f) {
                auto& ins = dynamic_cast<CInsertFuncDlg&>(f);
                EXPECT_NE(TextOf(ins, IDC_IF_EXPLAIN), "") << "the first function's explanation";
                ASSERT_TRUE(ins.SelectFunction(2100));
                EXPECT_EQ(TextOf(ins, IDC_IF_EXPLAIN).rfind("MA(X,N)", 0), 0u);
                Render(&ins, "formula_insert_function");
                ins.OnOK();
            });
            Press(e, IDC_FE_INSERT);
            EXPECT_EQ(e.m_wndSource.GetWindowText().str(), "A:MA(X,N)");
            int s = 0, t = 0;
            e.m_wndSource.GetSel(s, t);
            EXPECT_EQ(s, 5);
            EXPECT_EQ(t, 5);
            e.m_wndSource.SetSel(5, 8);
            Type(e.m_wndSource.GetWidget(), "CLOSE,N");
            e.m_wndSource.SetSel(13, 13);
            Type(e.m_wndSource.GetWidget(), ";");
            // a broken second line is reported at its line, the caret on it
            e.m_wndSource.ReplaceSel("\n");
            Type(e.m_wndSource.GetWidget(), "B:A+;");
            Press(e, IDC_FE_TEST);
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT_TITLE), "测试结果");
            // in the dialog's language
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT).rfind("错误,行号 2 : 语法错误", 0), 0u) << TextOf(e, IDC_FE_RESULT);
            e.m_wndSource.GetSel(s, t);
            EXPECT_EQ(s, 15);
            EXPECT_EQ(t, 20);
            Render(&e, "formula_editor_syntax_error");
            // OK keeps the dialog while the source does not compile
            e.OnOK();
            EXPECT_TRUE(e.IsWindowVisible());
            EXPECT_EQ(store.FindFormulaByName("MYMA"), 0xFFFF);
            e.m_wndSource.SetSel(15, 20);
            Type(e.m_wndSource.GetWidget(), "B:A*2;");
            Press(e, IDC_FE_TEST);
            EXPECT_NE(TextOf(e, IDC_FE_RESULT).find("测试通过!"), std::string::npos) << TextOf(e, IDC_FE_RESULT);
            Render(&e, "formula_editor_test_passed");
            e.OnOK();
        });
        Press(m, ID_FM_NEW);
        EXPECT_EQ(m.m_strSelected, "MYMA");
        Render(&m, "formula_manager");
    });
    ASSERT_EQ(store.GetCount(), before + 1);
    const WORD index = store.FindFormulaByName("MYMA");
    ASSERT_NE(index, 0xFFFF);
    EXPECT_EQ(store.GetEntry(index).byKind, 10);
    std::string src;
    ASSERT_TRUE(store.ReadSource(index, src));
    EXPECT_EQ(src, "A:MA(CLOSE,N);\nB:A*2;");

    // the chart's chooser lists it at once; chosen, the region draws it
    CKLineChartObj& c = *v->m_pChart;
    Click(v, 2, WM_LBUTTONDOWN, true);
    PushDialogHandler([](CDialog& d) {
        ASSERT_TRUE(static_cast<CSelectIndicatorDlg&>(d).Select("MYMA"));
        d.OnOK();
    });
    v->SendMessage(WM_COMMAND, ID_SELECT_INDICATOR, 0);
    ASSERT_EQ(PanelNames(c)[2], "MYMA");
    auto* f = dynamic_cast<CTechObjFormer*>(c.m_aPanels[2]->CurrentIndicator());
    ASSERT_NE(f, nullptr);
    // the seven-bar average of the closes, computed here
    const int n = c.BarCount();
    ASSERT_GT(n, 20);
    const std::vector<float>& a = f->Eval().Line(0).aValues;
    const std::vector<float>& b = f->Eval().Line(1).aValues;
    ASSERT_GE(static_cast<int>(a.size()), n);
    for (int i : {6, n / 2, n - 1}) {
        double sum = 0;
        for (int j = i - 6; j <= i; ++j)
            sum += c.Bars()[j].nClose / static_cast<double>(c.m_nPriceDivisor);
        EXPECT_NEAR(a[static_cast<std::size_t>(i)], sum / 7, 1e-3 * (1 + sum / 7)) << i;
        EXPECT_NEAR(b[static_cast<std::size_t>(i)], 2 * sum / 7, 2e-3 * (1 + sum / 7)) << i;
    }
    const auto titles = ShownTitles(*c.m_aPanels[2], n - 1);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].rfind("A:", 0), 0u);
    Render(v, "formula_chart_drawn");

    // the frame's own commands numbered among the formula commands still reach it over a chart
    frame->SendMessage(WM_COMMAND, ID_COMPOUND_ASSOC, 0);
    EXPECT_TRUE(WaitFor([&] { return frame->CompoundFieldDialog() != nullptr; }, 3000));
}

// The editor's lower pane: the usage notes are the user's to type (and to cut, paste and undo from
// its right-click menu); a compile result shown there is read-only; the notes typed are saved.
TEST_F(FormulaWindows, UsageNotesAreTypedInTheLowerPaneAndSaved)
{
    ASSERT_NE(Start(), nullptr);
    SaveFormula("NOTED", 10, 0, "Y:CLOSE;");
    CFormulaStore& store = *frame->Formulas();
    // a right click where the pane is: the press and release, then the menu request the desktop sends
    auto rightClick = [](CWnd& pane) {
        QWidget* w = pane.GetWidget();
        const QPoint local(w->width() / 2, w->height() / 2);
        bvtest::ClickWhere(w, local, false, true);
        QWidget* top = w->window();
        QWidget* hit = top->childAt(w->mapTo(top, local));
        ASSERT_NE(hit, nullptr);
        const QPoint at = hit->mapFrom(w, local);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, hit->mapToGlobal(at));
        QApplication::sendEvent(hit, &e);
        bvtest::PumpMessages();
    };
    WithManager([&](CFormulaManagerDlg& m) {
        ASSERT_TRUE(m.SelectCategory(10));
        ASSERT_TRUE(m.SelectRow("NOTED"));
        PushDialogHandler([&](CDialog& d) {
            auto& e = dynamic_cast<CFormulaEditDlg&>(d);
            auto* pane = dynamic_cast<CEdit*>(e.GetDlgItem(IDC_FE_RESULT));
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT_TITLE), "用法注释");
            // a click into the pane gives it the keys (the offscreen platform leaves the focus to the test)
            bvtest::ClickControl(e, IDC_FE_RESULT);
            pane->SetFocus();
            Type(pane->GetWidget(), "USE");
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT), "USE");
            // cut from the menu, then undone from it: the pane's own menu works on the notes
            pane->SetSel(0, -1);
            PushMenuAnswer(ID_EDIT_CUT);
            rightClick(*pane);
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT), "");
            PushMenuAnswer(ID_EDIT_UNDO);
            rightClick(*pane);
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT), "USE");
            // a test compile shows its result, which takes no typing and no cut
            Press(e, IDC_FE_TEST);
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT_TITLE), "测试结果");
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT), "公式未改变!");
            bvtest::ClickControl(e, IDC_FE_RESULT);
            Type(pane->GetWidget(), "X");
            pane->SetSel(0, -1);
            PushMenuAnswer(ID_EDIT_CUT);
            rightClick(*pane);
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT), "公式未改变!");
            // back to the notes: what was typed is there and can be added to
            Press(e, IDC_FE_NOTES);
            EXPECT_EQ(TextOf(e, IDC_FE_RESULT), "USE");
            bvtest::ClickControl(e, IDC_FE_RESULT);
            pane->SetSel(3, 3);
            Type(pane->GetWidget(), " IT");
            Render(&e, "formula_editor_usage_notes");
            e.OnOK();
        });
        Press(m, ID_FM_EDIT);
    });
    std::string notes;
    ASSERT_TRUE(store.ReadNotes(store.FindFormulaByName("NOTED"), notes));
    EXPECT_EQ(notes, "USE IT");
}

TEST_F(FormulaWindows, ProtectedFormulaOpensOnlyWithTheManagerPassword)
{
    ASSERT_NE(Start(), nullptr);
    SaveFormula("HIDDEN", 10, kFormerProtected, "S:CLOSE*2;");
    SaveFormula("OPEN", 10, 0, "Y:CLOSE;");
    const std::string sr = dir.read("former/HIDDEN.sr");
    EXPECT_EQ(sr.find("CLOSE*2"), std::string::npos) << "stored masked";

    WithManager([&](CFormulaManagerDlg& m) {
        // the password, set twice alike
        PushDialogHandler([&](CDialog& d) {
            EXPECT_EQ(d.GetWindowText().str(), "指标公式管理密码设置");
            d.SetDlgItemText(IDC_PW_NEW, "pw1");
            d.SetDlgItemText(IDC_PW_CONFIRM, "pw2");
            d.OnOK();
            EXPECT_EQ(LastPrompt(), "两次密码输入不一致!");
            EXPECT_TRUE(d.IsWindowVisible());
            d.SetDlgItemText(IDC_PW_NEW, "pw1");
            d.SetDlgItemText(IDC_PW_CONFIRM, "pw1");
            Render(&d, "formula_password_set");
            d.OnOK();
        });
        Press(m, ID_FM_PASSWORD);
        ASSERT_TRUE(FormerPassword().IsSet());
        // a change takes the present password in the same dialog, beside the new one: a wrong one
        // changes nothing
        for (const char* old : {"nope", "pw1"}) {
            PushDialogHandler([&](CDialog& d) {
                EXPECT_EQ(d.GetTemplateID(), IDD_PASSWORD);
                EXPECT_TRUE(d.GetDlgItem(IDC_PW_OLD)->IsWindowVisible());
                d.SetDlgItemText(IDC_PW_OLD, old);
                d.SetDlgItemText(IDC_PW_NEW, "pw2");
                d.SetDlgItemText(IDC_PW_CONFIRM, "pw2");
                d.OnOK();
            });
            Press(m, ID_FM_PASSWORD);
        }
        EXPECT_EQ(LastPrompt(), "密码不正确!");
        EXPECT_TRUE(FormerPassword().Verify("pw2"));
        // and back, for what follows
        PushDialogHandler([&](CDialog& d) {
            d.SetDlgItemText(IDC_PW_OLD, "pw2");
            d.SetDlgItemText(IDC_PW_NEW, "pw1");
            d.SetDlgItemText(IDC_PW_CONFIRM, "pw1");
            d.OnOK();
        });
        Press(m, ID_FM_PASSWORD);
        ASSERT_TRUE(FormerPassword().Verify("pw1"));

        ASSERT_TRUE(m.SelectCategory(10));
        // an unprotected formula opens without a word
        ASSERT_TRUE(m.SelectRow("OPEN"));
        PushDialogHandler([&](CDialog& d) {
            EXPECT_EQ(dynamic_cast<CFormulaEditDlg&>(d).m_wndSource.GetWindowText().str(), "Y:CLOSE;");
            d.OnCancel();
        });
        Press(m, ID_FM_EDIT);
        // a wrong password: no editor, so no text
        ASSERT_TRUE(m.SelectRow("HIDDEN"));
        const std::size_t dialogs = GetDialogLog().size();
        PushDialogHandler([&](CDialog& d) {
            EXPECT_EQ(d.GetWindowText().str(), "指标公式管理密码验证");
            EXPECT_FALSE(d.GetDlgItem(IDC_PW_CONFIRM)->IsWindowVisible());
            d.SetDlgItemText(IDC_PW_NEW, "nope");
            Render(&d, "formula_password_verify");
            d.OnOK();
        });
        Press(m, ID_FM_EDIT);
        EXPECT_EQ(LastPrompt(), "抱歉,该指标公式您无编辑权限!");
        ASSERT_EQ(GetDialogLog().size(), dialogs + 1);
        EXPECT_EQ(GetDialogLog().back(), IDD_PASSWORD);
        // the right one opens it, and the rest of the run asks no more
        PushDialogHandler([&](CDialog& d) {
            d.SetDlgItemText(IDC_PW_NEW, "pw1");
            d.OnOK();
        });
        PushDialogHandler([&](CDialog& d) {
            EXPECT_EQ(dynamic_cast<CFormulaEditDlg&>(d).m_wndSource.GetWindowText().str(), "S:CLOSE*2;");
            EXPECT_TRUE(d.IsDlgButtonChecked(IDC_FE_PROTECT));
            d.OnCancel();
        });
        Press(m, ID_FM_EDIT);
        PushDialogHandler([&](CDialog& d) {
            EXPECT_EQ(d.GetTemplateID(), IDD_FORMULA_EDIT);
            d.OnCancel();
        });
        Press(m, ID_FM_EDIT);
        EXPECT_EQ(GetDialogLog().back(), IDD_FORMULA_EDIT);
    });
    // kept as a hash of its own, nothing of it at offset 20 of Enter.dat
    EXPECT_EQ(dir.read("FormerPwd.sec").rfind("$argon2", 0), 0u);
    const std::string enter = dir.read("Enter.dat");
    for (std::size_t i = 20; i < enter.size() && i < 40; ++i)
        EXPECT_EQ(enter[i], 0) << i;
}

TEST_F(FormulaWindows, ImportTakesAFileOfFormulasAndRefusesADamagedOneWithNothingLost)
{
    ASSERT_NE(Start(), nullptr);
    CFormulaStore& store = *frame->Formulas();
    const int before = store.GetCount();
    dir.write("two.txt",
              "#Former{ IMPA 10 导入甲\n#Param 1\nN 100 1 5\n#Sr{\nA:MA(CLOSE,N);\n#Sr}\n#Former}\n"
              "#Former{ IMPB 10 导入乙\n#Sr{\nB:HHV(HIGH,9);\n#Sr}\n#Explain{\n九日最高\n#Explain}\n#Former}\n");
    // a file cut off in its second block, and one whose block would overwrite a shipped formula
    dir.write("cut.txt", "#Former{ IMPC 10\n#Sr{\nX:CLOSE;\n#Sr}\n#Former}\n#Former{ IMPD 10\n#Sr{\nD:OPEN;\n");
    dir.write("dup.txt", "#Former{ MA 0\n#Sr{\nX:1;\n#Sr}\n#Former}\n");
    std::string maSource;
    ASSERT_TRUE(store.ReadSource(store.FindFormulaByName("MA"), maSource));

    WithManager([&](CFormulaManagerDlg& m) {
        ASSERT_TRUE(m.SelectCategory(10));
        PushFileDialogAnswer(dir.file("two.txt").c_str());
        Press(m, ID_FM_IMPORT);
        EXPECT_EQ(LastPrompt(), "Translate Finish, Ok:2 Err:0");
        std::vector<std::string> names;
        for (const auto& r : m.m_aRows)
            names.push_back(r.strName);
        EXPECT_NE(std::find(names.begin(), names.end(), "IMPB"), names.end()) << "listed at once";
        Render(&m, "formula_manager_imported");

        const std::size_t prompts = GetPromptLog().size();
        PushFileDialogAnswer(dir.file("cut.txt").c_str());
        Press(m, ID_FM_IMPORT);
        ASSERT_EQ(GetPromptLog().size(), prompts + 2);
        EXPECT_EQ(std::string(GetPromptLog()[prompts].text.c_str()), "Error!");
        EXPECT_EQ(LastPrompt(), "Translate Finish, Ok:1 Err:1");

        PushFileDialogAnswer(dir.file("dup.txt").c_str());
        Press(m, ID_FM_IMPORT);
        EXPECT_EQ(LastPrompt(), "Translate Finish, Ok:0 Err:1");
    });
    EXPECT_EQ(store.GetCount(), before + 3);
    EXPECT_EQ(store.FindFormulaByName("IMPD"), 0xFFFF);
    std::string text;
    ASSERT_TRUE(store.ReadSource(store.FindFormulaByName("MA"), text));
    EXPECT_EQ(text, maSource);
    ASSERT_TRUE(store.ReadNotes(store.FindFormulaByName("IMPB"), text));
    EXPECT_EQ(text, "九日最高");
    // the next start finds them all
    CFormulaStore again(CFormulaStore::Paths::InProgramDir(dir.path().string() + "/"));
    ASSERT_TRUE(again.LoadFormulaIndex());
    EXPECT_EQ(again.GetCount(), before + 3);
    EXPECT_NE(again.GetFormula(again.FindFormulaByName("IMPA")), nullptr);
}

TEST_F(FormulaWindows, CompoundFieldOfAContractIsPickedWithTheManagerAndKept)
{
    ASSERT_NE(Start(), nullptr);
    SaveFormula("SPREAD", 7, 0, "X:CLOSE-OPEN*N;", "价差");
    SaveFormula("PLAIN", 7, 0, "X:(HIGH+LOW)/2;", "平均", false);
    CompoundFields().aFmFld.clear();
    const int a = PlainStock();
    ASSERT_GE(a, 0);
    const BYTE* keyA = station->Market().Stocks()[static_cast<std::size_t>(a)].abRec;
    std::memcpy(CompoundFields().CompoundFieldKey.abKey, keyA, 7);
    frame->SendMessage(WM_COMMAND, ID_COMPOUND_ASSOC, 0);
    ASSERT_TRUE(WaitFor([&] { return frame->CompoundFieldDialog() != nullptr; }, 3000));
    auto* dlg = dynamic_cast<CCompoundFieldDlg*>(frame->CompoundFieldDialog());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(TextOf(*dlg, IDC_CF_STATE), "新产生关联");
    EXPECT_EQ(TextOf(*dlg, IDC_CF_CODE_FIRST), std::string(reinterpret_cast<const char*>(keyA + 1), 6));
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_CF_SLOT_FIRST + 1)) << "contract B is chosen next";

    // contract B through the docked keyboard wizard
    ASSERT_NE(dlg->m_pCodeInput, nullptr);
    const BYTE* keyB = station->Market().Stocks()[static_cast<std::size_t>(a + 1)].abRec;
    const std::string codeB(reinterpret_cast<const char*>(keyB + 1), 6);
    Type(dlg->m_pCodeInput->m_edit.GetWidget(), codeB);
    bvtest::typeKey(dlg->m_pCodeInput->m_edit.GetWidget(), Qt::Key_Return);
    PumpWaitingMessages();
    EXPECT_EQ(TextOf(*dlg, IDC_CF_CODE_FIRST + 1), codeB);

    // the field: the manager in its compound mode shows the compound category only
    PushDialogHandler([&](CDialog& d) {
        auto& m = dynamic_cast<CFormulaManagerDlg&>(d);
        EXPECT_EQ(m.GetWindowText().str(), "选择复合字段 ");
        CTreeCtrl* t = m.Tree();
        ASSERT_EQ(t->GetCount(), 1);
        EXPECT_EQ(t->GetItemText(t->GetRootItem()).str(), "复合字段");
        ASSERT_TRUE(m.SelectRow("SPREAD"));
        EXPECT_EQ(TextOf(m, IDC_FM_FIELD), "价差");
        EXPECT_EQ(TextOf(m, IDC_FM_PARAM_LABEL_FIRST), "N");
        m.SetDlgItemText(IDC_FM_PARAM_FIRST, "3");
        m.SetDlgItemText(IDC_FM_DECIMALS, "2");
        Render(&m, "formula_compound_picker");
        m.OnOK();
    });
    Press(*dlg, IDC_CF_ADD_FIELD);
    ASSERT_EQ(dlg->FieldCount(), 1);
    auto* fields = dynamic_cast<CListBox*>(dlg->GetDlgItem(IDC_CF_FIELDS));
    EXPECT_EQ(fields->GetText(0).str(), "SPREAD  价差  2");
    // its parameter edited with the parameter dialog
    fields->SetCurSel(0);
    PushDialogHandler([&](CDialog& d) {
        EXPECT_EQ(d.GetTemplateID(), IDD_INDICATOR_PARAM_DLG);
        EXPECT_EQ(TextOf(d, IDC_PARAM_VALUE_FIRST), "3");
        d.SetDlgItemText(IDC_PARAM_VALUE_FIRST, "8");
        d.OnOK();
    });
    dlg->SendMessage(WM_COMMAND, MAKELONG(IDC_CF_FIELDS, LBN_DBLCLK), 0);
    // a second field of a formula without parameters
    PushDialogHandler([&](CDialog& d) {
        auto& m = dynamic_cast<CFormulaManagerDlg&>(d);
        ASSERT_TRUE(m.SelectRow("PLAIN"));
        EXPECT_FALSE(m.GetDlgItem(IDC_FM_PARAM_FIRST)->IsWindowVisible());
        m.OnOK();
    });
    Press(*dlg, IDC_CF_ADD_FIELD);
    ASSERT_EQ(dlg->FieldCount(), 2);
    EXPECT_EQ(fields->GetText(1).str(), "PLAIN  平均  ");
    Render(dlg, "formula_compound_field_dialog");

    PushPromptAnswer(IDYES);
    dlg->OnOK();
    EXPECT_EQ(LastPrompt(), "复合字段关联设置已经改变。\n保存设定吗?");
    ASSERT_EQ(CompoundFields().aFmFld.size(), 1u);
    const CompoundFieldAssoc& rec = CompoundFields().aFmFld[0];
    EXPECT_EQ(std::memcmp(rec.aKeys[0].abKey, keyA, 7), 0);
    EXPECT_EQ(std::memcmp(rec.aKeys[1].abKey, keyB, 7), 0);
    EXPECT_EQ(rec.aKeys[2].abKey[0], 0);
    EXPECT_EQ(std::string(rec.aFields[0].szFormula), "SPREAD");
    EXPECT_EQ(rec.aFields[0].bDecimals, 2);
    EXPECT_EQ(rec.aFields[0].bParams, 1);
    float p = 0;
    std::memcpy(&p, rec.aFields[0].abParams, sizeof p);
    EXPECT_FLOAT_EQ(p, 8);
    EXPECT_GE(rec.aFields[0].wFieldId, 1);
    EXPECT_EQ(std::string(rec.aFields[1].szFormula), "PLAIN");
    EXPECT_EQ(rec.aFields[1].bParams, 0);
    EXPECT_EQ(rec.aFields[1].bDecimals, 255);
    EXPECT_NE(rec.aFields[1].wFieldId, rec.aFields[0].wFieldId);
    EXPECT_EQ(rec.aFields[2].szFormula[0], 0);
    // the frame writes this when it goes
    HeadRecordFile* file = frame->UserFile("FmFld.dat");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Bytes(), CompoundFieldsBytes(CompoundFields().aFmFld));
    EXPECT_EQ(FindCompoundFieldRecord(keyA), &CompoundFields().aFmFld[0]);
    bvtest::CloseFrame(hFrame, 3000);
    hFrame = 0;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(dir.file("FmFld.dat"), bytes));
    EXPECT_EQ(ParseCompoundFields(bytes).size(), 1u);
    CompoundFields().aFmFld.clear();
}

} // namespace
