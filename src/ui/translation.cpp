#include "ui/translation.h"

#include "lang/catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstdlib>

namespace zarvo {

namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

bool IsEnglish(std::string_view locale) {
    return locale.starts_with("en");
}

}  // namespace

bool WantsEnglish(const char* language, const char* lcAll, const char* lcMessages) {
    if (IsSet(language)) {
        const std::string_view list(language);
        const std::string_view first = list.substr(0, list.find(':'));
        if (!first.empty()) {
            return IsEnglish(first);
        }
    }
    if (IsSet(lcAll)) {
        return IsEnglish(lcAll);
    }
    return IsSet(lcMessages) && IsEnglish(lcMessages);
}

bool EnvironmentWantsEnglish() {
    return WantsEnglish(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"));
}

Translations::Translations(QCoreApplication& app, bool english) : m_app(app) {
    if (!english) {
        return;
    }
    // Embedded by the build (src/lang).
    m_installed =
        m_zarvo.load(QString::fromUtf8(kEnglishCatalogue)) && m_app.installTranslator(&m_zarvo);
    m_qtBaseInstalled = m_qtBase.load(QStringLiteral("qtbase_en"),
                                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                        m_app.installTranslator(&m_qtBase);
}

Translations::~Translations() {
    if (m_qtBaseInstalled) {
        m_app.removeTranslator(&m_qtBase);
    }
    if (m_installed) {
        m_app.removeTranslator(&m_zarvo);
    }
}

QString Translated(const TrText& text) {
    // Qt fills %n itself, in the plural form the count asks for.
    const int count = text.count ? static_cast<int>(*text.count) : -1;
    const QString pattern =
        text.context.empty()
            ? QString::fromStdString(text.count ? TrText::FillCount(text.pattern, *text.count)
                                                : text.pattern)
            : QCoreApplication::translate(text.context.c_str(), text.pattern.c_str(), nullptr,
                                          count);
    if (text.args.empty()) {
        return pattern;
    }
    return QString::fromStdString(
        TrText::Fill(pattern.toStdString(), text.args.size(),
                     [&text](std::size_t k) { return Translated(text.args[k]).toStdString(); }));
}

QString Translated(const char* context, std::string_view source) {
    const std::string key(source);
    return QCoreApplication::translate(context, key.c_str());
}

}  // namespace zarvo
