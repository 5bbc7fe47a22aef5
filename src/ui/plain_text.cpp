#include "ui/plain_text.h"

#include <QLabel>
#include <QTextDocument>

#include "text/shown_name.h"

#include <string_view>

namespace zarvo {

namespace {

// Bytes of UTF-8 a suggested file name may take, below the usual limit of 255 for a name, with
// room for the suffix the save dialog adds.
constexpr qsizetype kMaxFileNameBytes = 200;

}  // namespace

QString ShownName(const QString& name) {
    return ShownName(name.toStdString());
}

QString ShownName(const std::string& name) {
    return QString::fromStdString(zarvo::ShownName(std::string_view(name)));
}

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
    // An override would make the name read as another ("gnp.exe").
    const QString kept = QString::fromStdString(WithoutBidiControls(text.toStdString()));
    for (const char32_t point : kept.toUcs4()) {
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
