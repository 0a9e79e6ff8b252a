#pragma once
// Helpers for the desktop program's tests: a message service that records
// every box instead of showing it, a way to act on the modal dialog a command
// opens, and a scratch folder.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/MessageService.h"

namespace velatrix::app::test {

class RecordingMessageService final : public MessageService {
public:
    enum class Kind { Notice, Exclamation, SaveChanges };
    struct Message {
        Kind kind;
        QString text;
    };

    void notice(QWidget*, const QString& text) override {
        messages.append({Kind::Notice, text});
        if (onNotice) onNotice(text);
    }
    void exclamation(QWidget*, const QString& text) override { messages.append({Kind::Exclamation, text}); }
    QMessageBox::StandardButton askSaveChanges(QWidget*, const QString& text) override {
        messages.append({Kind::SaveChanges, text});
        return saveChangesAnswer;
    }
    QString openFileName(QWidget*) override { return openFile; }
    QString saveFileName(QWidget*, const QString&) override { return saveFile; }

    QStringList texts(Kind kind) const {
        QStringList found;
        for (const Message& message : messages) {
            if (message.kind == kind) found.append(message.text);
        }
        return found;
    }

    QList<Message> messages;
    QMessageBox::StandardButton saveChangesAnswer = QMessageBox::No;
    QString openFile;
    QString saveFile;
    std::function<void(const QString&)> onNotice;
};

// Installs a recorder for the life of the object.
class ScopedRecorder {
public:
    ScopedRecorder() { setMessageService(&recorder); }
    ~ScopedRecorder() { setMessageService(nullptr); }
    ScopedRecorder(const ScopedRecorder&) = delete;
    ScopedRecorder& operator=(const ScopedRecorder&) = delete;
    RecordingMessageService recorder;
};

// Runs `act` on the modal dialog that the next statement opens (polling
// until it is up). `act` must close it.
inline void whenModalDialog(const std::function<void(QWidget*)>& act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace velatrix::app::test
