/*
 * Shows the program's message boxes and file prompts as modal Qt dialogs, through an object that
 * can be swapped. Callers fetch it from messageService(), which follows one global pointer, and
 * the virtual methods supply the default answers. The four message methods differ only in the
 * icon, buttons and default button they hand to showBox(), while the file prompts go straight to
 * QFileDialog.
 */
#include "app/MessageService.h"

#include <QFileDialog>

#include "app/Strings.h"

namespace velatrix::app {

namespace {

MessageService g_defaultService;
// Never null: it starts at the default object, and setMessageService() turns nullptr back into
// that.
MessageService* g_service = &g_defaultService;

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString::fromLatin1(kAppName), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Without this Qt guesses the format, and a text holding something like <b> could be drawn as
    // markup.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

const QString kAllFiles = QStringLiteral("All Files (*)");

}  // namespace

void MessageService::notice(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageService::exclamation(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

// Closing the box with Escape counts as Cancel, so it gives false.
bool MessageService::confirm(QWidget* parent, const QString& text) {
    return showBox(parent, QMessageBox::Warning, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

QMessageBox::StandardButton MessageService::askSaveChanges(QWidget* parent, const QString& text) {
    return showBox(parent, QMessageBox::Warning, text,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

QString MessageService::openFileName(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), QString(), kAllFiles);
}

QString MessageService::saveFileName(QWidget* parent, const QString& suggestedPath) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), suggestedPath, kAllFiles);
}

QString MessageService::exportFileName(QWidget* parent, const QString& title, const QString& filter,
                                       const QString& suggestedName) {
    return QFileDialog::getSaveFileName(parent, title, suggestedName, filter);
}

MessageService& messageService() { return *g_service; }

// An installed object must stay alive until another call replaces it.
void setMessageService(MessageService* service) { g_service = service != nullptr ? service : &g_defaultService; }

}  // namespace velatrix::app
