/*
 * Makes a label whose visibility is worked out again from a line edit's text on each change.
 */
#include "ui/clear_password_note.h"

#include "settings/app_settings.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace zarvo {

QString ClearPasswordText() {
    return QCoreApplication::translate("ClearPassword", "此地址使用 http://，密码将不加密发送。");
}

QLabel* ClearPasswordNote(QLineEdit& field, const char* objectName) {
    auto* note = new QLabel(ClearPasswordText());
    note->setObjectName(QString::fromUtf8(objectName));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #9a5b00;"));
    const auto follow = [note](const QString& text) {
        note->setVisible(SendsPasswordInClear(text.trimmed().toStdString()));
    };
    // With the note as context object, Qt drops the connection when the note is deleted, so the
    // captured pointer is not used afterwards.
    QObject::connect(&field, &QLineEdit::textChanged, note, follow);
    // textChanged does not fire for text already there.
    follow(field.text());
    return note;
}

}  // namespace zarvo
