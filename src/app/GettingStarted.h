#pragma once
// Help > Getting Started: the first steps with the simulator on one page;
// Help > Examples: the example programs, each opened as an untitled copy (so
// that Save never writes over the example). The examples are those installed
// with velatrix-cli (/usr/share/doc/velatrix-cli/examples), or, before it is
// installed, those of the source tree the program was built from.

#include <QDialog>
#include <QString>
#include <QStringList>

namespace velatrix::app {

// The folder of the examples, the first of `candidates` that has any (by
// default the installed one, then the source tree's); empty when none has.
QString examplesFolder(const QStringList& candidates = {});
// The example programs (*.s) in that folder, sorted by name, as full paths.
QStringList exampleFiles(const QString& folder);

class CGettingStartedDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGettingStartedDlg(QWidget* parent = nullptr);
    // The page shown (HTML).
    static QString pageText();
};

}  // namespace velatrix::app
