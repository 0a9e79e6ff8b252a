/*
 * Finds the example programs on disk and shows the one-page introduction. examplesFolder tries its
 * candidate folders in order and asks exampleFiles about each one, so a folder counts only when it
 * holds a matching file; the Examples menu then lists the chosen folder with exampleFiles again.
 * Nothing is kept between calls, so each one reads the disk afresh. The dialog uses neither
 * function: it puts the fixed HTML of pageText into a browser widget above a Close button.
 */
#include "app/GettingStarted.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace velatrix::app {

namespace {

QStringList defaultExampleFolders() {
    QStringList folders{QStringLiteral("/usr/share/doc/velatrix-cli/examples")};
#ifdef VELATRIX_SOURCE_EXAMPLES
    // Comes second, so an installed set wins over the source tree. The macro has to expand to a
    // string literal, since QStringLiteral takes nothing else.
    folders << QStringLiteral(VELATRIX_SOURCE_EXAMPLES);
#endif
    return folders;
}

}  // namespace

QStringList exampleFiles(const QString& folder) {
    // An empty path makes QDir stand for the current directory; without this test the *.s files of
    // wherever the program was started would pass for examples.
    if (folder.isEmpty()) return {};
    const QDir dir(folder);
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("*.s")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

QString examplesFolder(const QStringList& candidates) {
    // The defaults step in only for an empty list; candidates given by the caller replace them
    // altogether. A folder that is missing or has no *.s file is passed over alike, because both
    // give an empty list.
    for (const QString& folder : candidates.isEmpty() ? defaultExampleFolders() : candidates)
        if (!exampleFiles(folder).isEmpty()) return folder;
    return {};
}

QString CGettingStartedDlg::pageText() {
    return QStringLiteral(
        "<h2>Getting started</h2>"
        "<ol>"
        "<li>Type a program, or open one from <b>Help &gt; Examples</b>. Three lines are enough:"
        "<pre>.org\n        add %r0, 5, %r1\n        add %r1, %r1, %r2</pre></li>"
        "<li><b>Assemble</b> (F7): the machine words are appended to the text as lines of 32 binary digits. "
        "A line that cannot be assembled is marked, and the status bar says why.</li>"
        "<li><b>Load program</b> (F8): the words go into the instruction memory and the machine starts "
        "at time 0.</li>"
        "<li><b>Execute a cycle</b> (F10), <b>Execute M Cycles</b> (Ctrl+F10) or <b>Execute...</b> "
        "(Ctrl+E): watch the Registers, the Pipeline Registers and the badges beside the lines; "
        "<b>View &gt; Pipeline Chart</b> shows every instruction's stages, <b>View &gt; Datapath</b> "
        "the wires inside a cycle (F11 steps one nanosecond).</li>"
        "<li><b>Step Back</b> (Shift+F10) undoes a cycle. <b>F9</b> sets a breakpoint on the cursor's "
        "line and <b>F5</b> runs to it.</li>"
        "</ol>"
        "<p>F6 moves the keyboard from the editor through the panels and back. Ctrl++ and Ctrl+- zoom "
        "everything for a projector; View &gt; Theme has a dark theme; Window &gt; Layouts &gt; Pipeline "
        "puts the datapath above the editor.</p>"
        "<p>Without a display, <code>velatrix-cli run FILE --cycles 12 --format dec</code> runs a program "
        "and prints the same windows as text.</p>");
}

CGettingStartedDlg::CGettingStartedDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("gettingStarted"));
    setWindowTitle(QStringLiteral("Getting Started"));
    auto* page = new QTextBrowser(this);
    page->setObjectName(QStringLiteral("gettingStartedPage"));
    page->setHtml(pageText());
    page->setAccessibleName(QStringLiteral("Getting started"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role in a button box, so a click arrives as rejected and not as
    // accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(page);
    column->addWidget(buttons);
    // Measured in the dialog's own font, about 80 characters by 30 lines, so the window grows with
    // the text.
    resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 30);
}

}  // namespace velatrix::app
