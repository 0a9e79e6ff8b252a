#pragma once
// Every message box and file-name prompt of the program goes through one
// replaceable service, so that tests can answer them. The default shows Qt's
// standard dialogs; a test installs its own object with setMessageService.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace velatrix::app {

class MessageService {
public:
    virtual ~MessageService() = default;

    // A modal box with one OK button and no icon, captioned "Velatrix": the
    // run's nanosecond notice and clock warning, the assembler's "Error !!".
    virtual void notice(QWidget* parent, const QString& text);
    // A modal box with one OK button and the exclamation icon: validation
    // messages, the load-cut message, file errors.
    virtual void exclamation(QWidget* parent, const QString& text);
    // A warning with OK and Cancel (Cancel the default): true for OK. Asks
    // before an action whose result the user may not want.
    virtual bool confirm(QWidget* parent, const QString& text);
    // "Save changes to %1?": Yes, No or Cancel.
    virtual QMessageBox::StandardButton askSaveChanges(QWidget* parent, const QString& text);
    // File names for Open and Save As; empty when the user cancels.
    virtual QString openFileName(QWidget* parent);
    virtual QString saveFileName(QWidget* parent, const QString& suggestedPath);
    // A file to export to (File > Export VCD..., the panels' exports), with
    // its dialog's title and filter and the name it suggests, if any; empty
    // when the user cancels.
    virtual QString exportFileName(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& suggestedName = QString());
};

// The installed service (the default one unless a test installed another).
MessageService& messageService();
// Installs a service, or the default one again with nullptr. Not owned.
void setMessageService(MessageService* service);

}  // namespace velatrix::app
