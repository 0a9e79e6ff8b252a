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

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/MessageService.h"

namespace velatrix::app::test {

class RecordingMessageService final : public MessageService {
public:
    enum class Kind { Notice, Exclamation, Confirm, SaveChanges };
    struct Message {
        Kind kind;
        QString text;
    };

    void notice(QWidget*, const QString& text) override {
        messages.append({Kind::Notice, text});
        if (onNotice) onNotice(text);
    }
    void exclamation(QWidget*, const QString& text) override { messages.append({Kind::Exclamation, text}); }
    bool confirm(QWidget*, const QString& text) override {
        messages.append({Kind::Confirm, text});
        return confirmAnswer;
    }
    QMessageBox::StandardButton askSaveChanges(QWidget*, const QString& text) override {
        messages.append({Kind::SaveChanges, text});
        return saveChangesAnswer;
    }
    QString openFileName(QWidget*) override { return openFile; }
    QString saveFileName(QWidget*, const QString&) override { return saveFile; }
    QString exportFileName(QWidget*, const QString& title, const QString&, const QString& suggestedName) override {
        exportRequests.append({title, suggestedName});
        return exportFile;
    }

    QStringList texts(Kind kind) const {
        QStringList found;
        for (const Message& message : messages) {
            if (message.kind == kind) found.append(message.text);
        }
        return found;
    }

    QList<Message> messages;
    QMessageBox::StandardButton saveChangesAnswer = QMessageBox::No;
    bool confirmAnswer = true;
    QString openFile;
    QString saveFile;
    QString exportFile;
    QList<QPair<QString, QString>> exportRequests;  // title, suggested name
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

// For its lifetime, the calling thread is held to the files' permissions even
// when it runs as root (Linux: the capability to override them is dropped
// from the thread's effective set, and given back at the end).
class ScopedOwnerPermissionsOnly {
public:
    ScopedOwnerPermissionsOnly() {
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~ScopedOwnerPermissionsOnly() {
        if (m_active) syscall(SYS_capset, &m_header, m_saved);
    }
    ScopedOwnerPermissionsOnly(const ScopedOwnerPermissionsOnly&) = delete;
    ScopedOwnerPermissionsOnly& operator=(const ScopedOwnerPermissionsOnly&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace velatrix::app::test
