#include "ui/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace zarvo {

namespace {

// Bytes of UTF-8 a suggested file name may take, below the usual limit of 255 for a name, with
// room for the suffix the save dialog adds.
constexpr qsizetype kMaxFileNameBytes = 200;

}  // namespace

QLabel* PlainLabel(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString PlainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

QString ChartText(const QString& text) {
    return text.toHtmlEscaped();
}

QString PlainWindowTitle(const QString& text) {
    // Qt shows "[*][*]" as "[*]".
    QString title = text;
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString FileNameFrom(const QString& text) {
    QString name;
    qsizetype bytes = 0;
    for (const char32_t point : text.toUcs4()) {
        const bool unsafe = point == U'/' || point == U'"' || point < 0x20 || point == 0x7F;
        const QString character = unsafe ? QStringLiteral("_") : QString::fromUcs4(&point, 1);
        bytes += character.toUtf8().size();
        if (bytes > kMaxFileNameBytes) {
            break;
        }
        name += character;
    }
    return name;
}

}  // namespace zarvo
