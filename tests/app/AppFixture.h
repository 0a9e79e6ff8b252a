#pragma once
// A started application with one new document window, message boxes
// recorded, and the forwarding program to type into it.

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QTest>
#include <string>

#include "AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/Resource.h"
#include "app/VelatrixApp.h"
#include "app/VelatrixView.h"
#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix::app::test {

// Six instructions that depend on each other, then a branch to itself and
// its delay slot: 8 words. After 12 cycles %r1..%r5 hold 5, 7, 12, 12, 13.
inline const QStringList kForwardingProgram{
    ".org",
    "        add %r0, 5, %r1",
    "        add %r0, 7, %r2",
    "        add %r1, %r2, %r3",
    "        st %r0, 8, %r3",
    "        ld %r0, 8, %r4",
    "        add %r4, 1, %r5",
    "end:    ba end",
    "        add %r0, %r0, %r0",
};
inline constexpr int kForwardingWords = 8;

// Assembles the forwarding program and loads it into `processor` (after any
// observer is set, so that it sees the load); gives the assembler's count of
// errors, nothing loaded unless it is 0.
inline int loadForwardingProgram(velatrix::Processor& processor) {
    velatrix::Assembler assembler;
    const std::string source = kForwardingProgram.join(QStringLiteral("\r\n")).toStdString();
    const int errors = assembler.Assemble(velatrix::TextLineSource(source));
    if (errors == 0)
        velatrix::loadProgram(processor, assembler.m_code.data(), assembler.m_instructionCount,
                              assembler.m_data.data(), assembler.m_dataSize);
    return errors;
}

inline void typeLines(QWidget* editor, const QStringList& lines) {
    editor->setFocus();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, lines.at(i));
    }
}

struct AppFixture {
    AppFixture() { started = app.InitInstance({}); }

    CMainFrame& frame() { return *app.mainFrame(); }
    CVelatrixView* view() { return frame().activeView(); }
    const ToolWindowSet& tools() { return frame().toolWindows(); }
    void trigger(int id) { frame().action(id)->trigger(); }
    QString cyclesField() { return tools().cyclesExecuted->m_edit->text(); }

    ScopedRecorder scoped;  // first in, last out: the app may still ask
    CVelatrixApp app;
    bool started = false;
};

}  // namespace velatrix::app::test
