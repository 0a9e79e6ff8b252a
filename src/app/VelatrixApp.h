#pragma once
// CVelatrixApp: the application. It owns the main window and the documents,
// opens and creates documents, keeps the list of the 4 most recently used
// files in the settings, and carries out start-up.

#include <QObject>
#include <QPrinter>
#include <QSettings>
#include <QStringList>
#include <memory>

#include "display/NumberText.h"

namespace velatrix::app {

class CChildFrame;
class CMainFrame;
class CVelatrixDoc;

// The program's settings store (the recent files, the options, the looks and
// the layouts all live in it).
QSettings applicationSettings();
// One value of the program's own section ("Settings") there; storing a null
// value removes it.
QVariant appSetting(const char* key);
void storeAppSetting(const char* key, const QVariant& value);

class CVelatrixApp : public QObject {
    Q_OBJECT
public:
    CVelatrixApp();
    ~CVelatrixApp() override;

    // Start-up: settings, the main window, the command line (no file: a new
    // empty document; a file: that file), the panels laid out as they were
    // left (the default layout the first time), the main window shown
    // maximised. False when the main window or the command line could not be
    // carried out. With asCopies each file opens as an untitled copy.
    bool InitInstance(const QStringList& files, bool asCopies = false);

    CMainFrame* mainFrame() const { return m_mainFrame.get(); }
    const QList<CVelatrixDoc*>& documents() const { return m_documents; }

    // New: a new empty document titled "VXDoc1", "VXDoc2", ... in a window.
    CVelatrixDoc* OnFileNew();
    // Open: asks for a file name and opens it.
    void OnFileOpen();
    // Opens a file in a new window (or activates the window where it is open
    // already). Null when it could not be opened; the user was told why.
    CVelatrixDoc* OpenDocumentFile(const QString& path);
    // A new untitled document holding a file's text, unmodified: Save asks
    // where to write it, so the file itself is never written. Null when the
    // file could not be read; the user was told why.
    CVelatrixDoc* OpenDocumentCopy(const QString& path);
    void OnFilePrintSetup();
    void OnAppAbout();
    // Another window on the same document ("&New Window").
    CChildFrame* OnWindowNew(CVelatrixDoc* document);

    // Asks about every changed document; false when the user cancelled.
    // Afterwards every document can be closed without a further question.
    bool SaveAllModified();

    // The recent-file list, most recent first, at most 4 entries.
    const QStringList& recentFiles() const { return m_recentFiles; }
    void AddToRecentFileList(const QString& path);
    void LoadStdProfileSettings();
    void SaveStdProfileSettings() const;

    // View > Number Format, kept in the settings.
    velatrix::NumberFormat numberFormat() const { return m_numberFormat; }
    void setNumberFormat(velatrix::NumberFormat format);

    QPrinter& printer() { return m_printer; }
    int previewPages() const { return m_previewPages; }
    void setPreviewPages(int pages);

Q_SIGNALS:
    void recentFilesChanged();

private:
    CVelatrixDoc* createDocument();
    CChildFrame* createFrame(CVelatrixDoc* document);
    void removeFromRecentFileList(const QString& path);

    std::unique_ptr<CMainFrame> m_mainFrame;
    QList<CVelatrixDoc*> m_documents;
    int m_untitledCount = 0;
    QStringList m_recentFiles;
    QPrinter m_printer;
    int m_previewPages = 1;
    velatrix::NumberFormat m_numberFormat = velatrix::NumberFormat::Binary;
};

}  // namespace velatrix::app
